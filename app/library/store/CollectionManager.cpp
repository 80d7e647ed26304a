/*
 * Every change to the bookmark collections goes through change(), which reads the stored list,
 * passes it to the caller's edit and writes the result within one transaction. The edit decides
 * between storing and leaving, and the public methods turn the resulting Outcome into their return
 * value and console line. Since no list is kept between calls, a collection returned earlier is
 * only a snapshot, and altering it changes nothing in the store. Ids are matched by hasId, for
 * collections and posts alike.
 */
#include "app/library/store/CollectionManager.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <ctime>
#include <optional>
#include <exception>

#include "app/library/store/StoredRecords.h"
#include "app/library/store/UnreadableValueBackup.h"
#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Text.h"
#include "platform/core/Uuid.h"

namespace {

// The returned predicate refers to the caller's id instead of copying it, so it must not outlive
// that string. It is generic because both PostCollection and BookmarkedPost have an id.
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
    // The text takes 20 characters and a terminator, which fit into the 32 bytes. strftime returns
    // the length without the terminator, and that becomes the string's length.
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc));
}

// updatedAt copies createdAt instead of asking the clock again, so a new collection has two equal
// times even when the second turns meanwhile. This relies on createdAt being declared before
// updatedAt.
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
    std::optional<PostCollection> created;
    // An empty name is not refused here, only one that is already taken. The callback fills
    // created before anything is written, so created alone does not prove success and the outcome
    // has to be checked first.
    const Outcome outcome = change([&](std::vector<PostCollection>& collections) {
        const bool taken = std::any_of(collections.begin(), collections.end(), [&](const PostCollection& collection) {
            return core::text::canonicallyEqual(collection.name, name);
        });
        if (taken) return Edit::leave;
        created = collections.emplace_back(name);
        return Edit::store;
    });
    if (outcome == Outcome::left) {
        core::Console::print("⚠️ Bu isimde bir koleksiyon zaten var");
        return std::nullopt;
    }
    if (outcome == Outcome::failed) return std::nullopt;
    core::Console::print("✅ Koleksiyon oluşturuldu: " + name);
    return created;
}

bool BookmarkManager::renameCollection(const std::string& id, const std::string& newName) {
    assert(core::MainQueue::isMainThread());
    // Two different reasons end in Edit::leave, so the callback notes which one applied. It stays
    // null when storing fails, because change() prints that error itself.
    const char* refusal = nullptr;
    const Outcome outcome = change([&](std::vector<PostCollection>& collections) {
        const auto target = findCollection(collections, id);
        if (target == collections.end()) {
            refusal = "⚠️ Koleksiyon bulunamadı";
            return Edit::leave;
        }
        // The collection's own id is left out of the search, so giving it the name it already has
        // succeeds and still refreshes updatedAt.
        const bool takenByAnother = std::any_of(collections.begin(), collections.end(), [&](const PostCollection& other) {
            return !core::text::canonicallyEqual(other.id, id) && core::text::canonicallyEqual(other.name, newName);
        });
        if (takenByAnother) {
            refusal = "⚠️ Bu isimde başka bir koleksiyon zaten var";
            return Edit::leave;
        }
        target->name = newName;
        target->updatedAt = isoTimestampStyle();
        return Edit::store;
    });
    if (refusal != nullptr) core::Console::print(refusal);
    return outcome == Outcome::stored;
}

bool BookmarkManager::deleteCollection(const std::string& id) {
    assert(core::MainQueue::isMainThread());
    // This edit has no leave case, so the outcome is either stored or failed, and an unknown id
    // counts as a success.
    const Outcome outcome = change([&](std::vector<PostCollection>& collections) {
        std::erase_if(collections, hasId(id));
        return Edit::store;
    });
    if (outcome != Outcome::stored) return false;
    core::Console::print("✅ Koleksiyon silindi");
    return true;
}

bool BookmarkManager::addPost(const std::string& collectionId, const BookmarkedPost& post) {
    assert(core::MainQueue::isMainThread());
    const Outcome outcome = change([&](std::vector<PostCollection>& collections) {
        const auto target = findCollection(collections, collectionId);
        if (target == collections.end()) return Edit::leave;
        // The post is added to the list just read inside the transaction, and
        // PostCollection::addPost also sets the new updatedAt.
        target->addPost(post);
        return Edit::store;
    });
    if (outcome == Outcome::left) core::Console::print("⚠️ Koleksiyon bulunamadı");
    if (outcome != Outcome::stored) return false;
    core::Console::print("✅ Post koleksiyona eklendi");
    return true;
}

bool BookmarkManager::removePost(const std::string& collectionId, const std::string& postId) {
    assert(core::MainQueue::isMainThread());
    const Outcome outcome = change([&](std::vector<PostCollection>& collections) {
        const auto target = findCollection(collections, collectionId);
        if (target == collections.end()) return Edit::leave;
        std::erase_if(target->posts, hasId(postId));
        target->updatedAt = isoTimestampStyle();
        return Edit::store;
    });
    if (outcome == Outcome::left) core::Console::print("⚠️ Koleksiyon bulunamadı");
    if (outcome != Outcome::stored) return false;
    core::Console::print("✅ Post silindi");
    return true;
}

bool BookmarkManager::saveCollections(const std::vector<PostCollection>& collections) {
    assert(core::MainQueue::isMainThread());
    // The list that was read is overwritten unseen, but going through change() still backs up an
    // unreadable value first.
    return change([&](std::vector<PostCollection>& stored) {
               stored = collections;
               return Edit::store;
           }) == Outcome::stored;
}

BookmarkManager::StoredCollections BookmarkManager::readStoredCollections() const {
    const auto bytes = defaults.dataForKey(collectionsKey);
    // A value of another type reads as no collections, but is still not ours to lose.
    if (!bytes) return {{}, defaults.contains(collectionsKey)};
    try {
        return {stored::decodeList<PostCollection>(*bytes), false};
    } catch (const std::exception&) {
        // One failure rejects the whole list, so no partly decoded collections are returned. The
        // flag tells change() that this empty list stands for bytes worth keeping.
        return {{}, true};
    }
}

BookmarkManager::Outcome BookmarkManager::change(const std::function<Edit(std::vector<PostCollection>&)>& edit) {
    // The transaction reports false both for an edit that chose to leave and for a failure. This
    // flag keeps the two apart, so that leaving does not print the encoding error.
    bool left = false;
    const bool stored = defaults.transaction([&] {
        auto [collections, unreadable] = readStoredCollections();
        // The edit also runs when the stored value is unreadable, and then sees an empty list. A
        // rename finds nothing and leaves the value as it is, while a creation goes on to back it
        // up and store a list of one.
        if (edit(collections) == Edit::leave) {
            left = true;
            return false;
        }
        std::string bytes;
        try {
            // Encoding comes before the backup and the write, so a list that cannot be encoded
            // leaves the stored value untouched and makes no backup.
            bytes = stored::encodeList(collections);
        } catch (const std::exception&) {
            return false;
        }
        // The next line overwrites the unreadable bytes, so a failed backup has to stop the change
        // here.
        if (unreadable && !backUpUnreadableValue(defaults, collectionsKey)) return false;
        return defaults.setData(collectionsKey, bytes);
    });
    if (left) return Outcome::left;
    if (stored) return Outcome::stored;
    core::Console::print("❌ Encoding hatası");
    return Outcome::failed;
}
