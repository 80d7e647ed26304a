#include "app/library/store/CollectionManager.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "app/library/store/StoredJson.h"
#include "app/library/store/UnreadableValueBackup.h"
#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Text.h"
#include "platform/core/Uuid.h"

namespace {

bool readPost(StoredJsonReader& reader, BookmarkedPost& post) {
    unsigned seen = 0;
    const bool read = reader.readObject([&](std::string_view key) {
        if (key == "id") return readOnce(seen, 1, reader.readString(post.id));
        if (key == "url") return readOnce(seen, 2, reader.readString(post.url));
        if (key == "date") return readOnce(seen, 4, reader.readString(post.date));
        if (key == "thumbnail") return readOnce(seen, 8, reader.readString(post.thumbnail));
        if (key == "isVideo") return readOnce(seen, 16, reader.readFlag(post.isVideo));
        return false;
    });
    return read && seen == 31;
}

bool readCollection(StoredJsonReader& reader, PostCollection& collection) {
    unsigned seen = 0;
    auto readPosts = [&] {
        return reader.readArray([&] { return readPost(reader, collection.posts.emplace_back()); });
    };
    const bool read = reader.readObject([&](std::string_view key) {
        if (key == "id") return readOnce(seen, 1, reader.readString(collection.id));
        if (key == "name") return readOnce(seen, 2, reader.readString(collection.name));
        if (key == "posts") return readOnce(seen, 4, readPosts());
        if (key == "createdAt") return readOnce(seen, 8, reader.readString(collection.createdAt));
        if (key == "updatedAt") return readOnce(seen, 16, reader.readString(collection.updatedAt));
        return false;
    });
    return read && seen == 31;
}

// What this store writes itself, read quickly; none for anything else.
std::optional<std::vector<PostCollection>> readOwnForm(std::string_view bytes) {
    StoredJsonReader reader(bytes);
    std::vector<PostCollection> collections;
    const bool read = reader.readArray([&] { return readCollection(reader, collections.emplace_back()); });
    if (!read || !reader.atEnd()) return std::nullopt;
    return collections;
}

const nlohmann::json& arrayAt(const nlohmann::json& value) {
    if (!value.is_array()) throw std::runtime_error(std::string("type must be array, but is ") + value.type_name());
    return value;
}

// Every key must be there with its JSON type, at every level; other keys are dropped.
std::vector<PostCollection> decodeCollections(const std::string& bytes) {
    if (auto collections = readOwnForm(bytes)) return std::move(*collections);
    const auto array = nlohmann::json::parse(bytes);
    std::vector<PostCollection> collections;
    collections.reserve(arrayAt(array).size());
    for (const auto& object : array) {
        PostCollection collection;
        collection.id = object.at("id").get<std::string>();
        collection.name = object.at("name").get<std::string>();
        const auto& posts = arrayAt(object.at("posts"));
        collection.posts.reserve(posts.size());
        for (const auto& post : posts) {
            collection.posts.push_back({post.at("id").get<std::string>(), post.at("url").get<std::string>(),
                                        post.at("date").get<std::string>(), post.at("thumbnail").get<std::string>(),
                                        post.at("isVideo").get<bool>()});
        }
        collection.createdAt = object.at("createdAt").get<std::string>();
        collection.updatedAt = object.at("updatedAt").get<std::string>();
        collections.push_back(std::move(collection));
    }
    return collections;
}

std::string encodeCollections(const std::vector<PostCollection>& collections) {
    std::size_t size = 2;
    for (const auto& collection : collections) {
        size += collection.id.size() + collection.name.size() + 128;
        for (const auto& post : collection.posts) {
            size += post.id.size() + post.url.size() + post.date.size() + post.thumbnail.size() + 64;
        }
    }
    std::string out = "[";
    out.reserve(size);
    for (const auto& collection : collections) {
        if (out.size() > 1) out.push_back(',');
        out.append(R"({"id":)");
        appendJsonString(out, collection.id);
        out.append(R"(,"name":)");
        appendJsonString(out, collection.name);
        out.append(R"(,"posts":[)");
        for (std::size_t i = 0; i < collection.posts.size(); ++i) {
            const auto& post = collection.posts[i];
            out.append(i == 0 ? R"({"id":)" : R"(,{"id":)");
            appendJsonString(out, post.id);
            out.append(R"(,"url":)");
            appendJsonString(out, post.url);
            out.append(R"(,"date":)");
            appendJsonString(out, post.date);
            out.append(R"(,"thumbnail":)");
            appendJsonString(out, post.thumbnail);
            out.append(post.isVideo ? R"(,"isVideo":true})" : R"(,"isVideo":false})");
        }
        out.append(R"(],"createdAt":)");
        appendJsonString(out, collection.createdAt);
        out.append(R"(,"updatedAt":)");
        appendJsonString(out, collection.updatedAt);
        out.push_back('}');
    }
    out.push_back(']');
    return out;
}

auto hasId(const std::string& id) {
    return [&id](const auto& record) { return core::text::canonicallyEqual(record.id, id); };
}

auto findCollection(std::vector<PostCollection>& collections, const std::string& id) {
    return std::find_if(collections.begin(), collections.end(), hasId(id));
}

}  // namespace

std::string isoTimestampStyle() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc));
}

PostCollection::PostCollection(std::string name)
    : id(core::makeUuid()), name(std::move(name)), createdAt(isoTimestampStyle()), updatedAt(createdAt) {}

void PostCollection::addPost(BookmarkedPost post) {
    posts.push_back(std::move(post));
    updatedAt = isoTimestampStyle();
}

BookmarkManager& BookmarkManager::shared() {
    assert(core::MainQueue::isMainThread());
    static BookmarkManager instance;
    return instance;
}

std::vector<PostCollection> BookmarkManager::loadCollections() const {
    assert(core::MainQueue::isMainThread());
    return readStoredCollections().collections;
}

std::optional<PostCollection> BookmarkManager::createCollection(const std::string& name) {
    assert(core::MainQueue::isMainThread());
    auto [collections, unreadable] = readStoredCollections();
    const bool taken = std::any_of(collections.begin(), collections.end(), [&](const PostCollection& collection) {
        return core::text::canonicallyEqual(collection.name, name);
    });
    if (taken) {
        core::Console::print("⚠️ Bu isimde bir koleksiyon zaten var");
        return std::nullopt;
    }
    collections.emplace_back(name);
    if (!store(collections, unreadable)) return std::nullopt;
    core::Console::print("✅ Koleksiyon oluşturuldu: " + name);
    return collections.back();
}

bool BookmarkManager::renameCollection(const std::string& id, const std::string& newName) {
    assert(core::MainQueue::isMainThread());
    auto [collections, unreadable] = readStoredCollections();
    const auto target = findCollection(collections, id);
    if (target == collections.end()) {
        core::Console::print("⚠️ Koleksiyon bulunamadı");
        return false;
    }
    const bool takenByAnother = std::any_of(collections.begin(), collections.end(), [&](const PostCollection& other) {
        return !core::text::canonicallyEqual(other.id, id) && core::text::canonicallyEqual(other.name, newName);
    });
    if (takenByAnother) {
        core::Console::print("⚠️ Bu isimde başka bir koleksiyon zaten var");
        return false;
    }
    target->name = newName;
    target->updatedAt = isoTimestampStyle();
    return store(collections, unreadable);
}

bool BookmarkManager::deleteCollection(const std::string& id) {
    assert(core::MainQueue::isMainThread());
    auto [collections, unreadable] = readStoredCollections();
    std::erase_if(collections, hasId(id));
    if (!store(collections, unreadable)) return false;
    core::Console::print("✅ Koleksiyon silindi");
    return true;
}

bool BookmarkManager::addPost(const std::string& collectionId, const BookmarkedPost& post) {
    assert(core::MainQueue::isMainThread());
    auto [collections, unreadable] = readStoredCollections();
    const auto target = findCollection(collections, collectionId);
    if (target == collections.end()) {
        core::Console::print("⚠️ Koleksiyon bulunamadı");
        return false;
    }
    target->addPost(post);
    if (!store(collections, unreadable)) return false;
    core::Console::print("✅ Post koleksiyona eklendi");
    return true;
}

bool BookmarkManager::removePost(const std::string& collectionId, const std::string& postId) {
    assert(core::MainQueue::isMainThread());
    auto [collections, unreadable] = readStoredCollections();
    const auto target = findCollection(collections, collectionId);
    if (target == collections.end()) {
        core::Console::print("⚠️ Koleksiyon bulunamadı");
        return false;
    }
    std::erase_if(target->posts, hasId(postId));
    target->updatedAt = isoTimestampStyle();
    if (!store(collections, unreadable)) return false;
    core::Console::print("✅ Post silindi");
    return true;
}

bool BookmarkManager::saveCollections(const std::vector<PostCollection>& collections) {
    assert(core::MainQueue::isMainThread());
    return store(collections, readStoredCollections().unreadable);
}

BookmarkManager::StoredCollections BookmarkManager::readStoredCollections() const {
    const auto bytes = defaults.dataForKey(collectionsKey);
    // A value of another type reads as no collections, but is still not ours to lose.
    if (!bytes) return {{}, defaults.typeForKey(collectionsKey).has_value()};
    try {
        return {decodeCollections(*bytes), false};
    } catch (const std::exception&) {
        return {{}, true};
    }
}

bool BookmarkManager::store(const std::vector<PostCollection>& collections, bool replacesUnreadable) {
    std::string bytes;
    try {
        bytes = encodeCollections(collections);
    } catch (const nlohmann::json::exception&) {
        core::Console::print("❌ Encoding hatası");
        return false;
    }
    if (replacesUnreadable) backUpUnreadableValue(defaults, collectionsKey);
    defaults.setData(collectionsKey, bytes);
    return true;
}
