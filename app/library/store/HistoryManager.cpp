#include "app/library/store/HistoryManager.h"

#include <algorithm>
#include <cassert>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "app/backend/Globals.h"
#include "app/library/store/StoredJson.h"
#include "app/library/store/UnreadableValueBackup.h"
#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Text.h"

namespace {

bool readItem(StoredJsonReader& reader, HistoryItem& item) {
    unsigned seen = 0;
    const bool read = reader.readObject([&](std::string_view key) {
        if (key == "postUrl") return readOnce(seen, 1, reader.readString(item.postUrl));
        if (key == "thumbnail") return readOnce(seen, 2, reader.readString(item.thumbnail));
        if (key == "date") return readOnce(seen, 4, reader.readString(item.date));
        if (key == "isVideo") return readOnce(seen, 8, reader.readFlag(item.isVideo));
        return false;
    });
    return read && seen == 15;
}

// What this store writes itself, read quickly; none for anything else.
std::optional<std::vector<HistoryItem>> readOwnForm(std::string_view bytes) {
    StoredJsonReader reader(bytes);
    std::vector<HistoryItem> items;
    const bool read = reader.readArray([&] { return readItem(reader, items.emplace_back()); });
    if (!read || !reader.atEnd()) return std::nullopt;
    return items;
}

// Every element must hold all four keys with their JSON types; other keys are dropped.
std::vector<HistoryItem> decodeHistory(const std::string& bytes) {
    if (auto items = readOwnForm(bytes)) return std::move(*items);
    const auto array = nlohmann::json::parse(bytes);
    if (!array.is_array()) throw std::runtime_error(std::string("type must be array, but is ") + array.type_name());
    std::vector<HistoryItem> items;
    items.reserve(array.size());
    for (const auto& element : array) {
        items.push_back({element.at("postUrl").get<std::string>(), element.at("thumbnail").get<std::string>(),
                         element.at("date").get<std::string>(), element.at("isVideo").get<bool>()});
    }
    return items;
}

std::string encodeHistory(const std::vector<HistoryItem>& items) {
    std::size_t size = 2;
    for (const auto& item : items) size += item.postUrl.size() + item.thumbnail.size() + item.date.size() + 64;
    std::string out = "[";
    out.reserve(size);
    for (const auto& item : items) {
        if (out.size() > 1) out.push_back(',');
        out.append(R"({"postUrl":)");
        appendJsonString(out, item.postUrl);
        out.append(R"(,"thumbnail":)");
        appendJsonString(out, item.thumbnail);
        out.append(R"(,"date":)");
        appendJsonString(out, item.date);
        out.append(item.isVideo ? R"(,"isVideo":true})" : R"(,"isVideo":false})");
    }
    out.push_back(']');
    return out;
}

}  // namespace

HistoryManager& HistoryManager::shared() {
    assert(core::MainQueue::isMainThread());
    static HistoryManager instance;
    return instance;
}

void HistoryManager::addHistoryItem(const std::string& postUrl, const std::string& thumbnail, bool isVideo) {
    assert(core::MainQueue::isMainThread());
    auto stored = readStoredHistory(true);
    auto& items = stored.items;
    std::erase_if(items, [&](const HistoryItem& item) { return core::text::canonicallyEqual(item.postUrl, postUrl); });
    items.insert(items.begin(), {postUrl, thumbnail, Globals::shared().todayDateString(), isVideo});
    if (items.size() > maxHistoryCount) items.resize(maxHistoryCount);
    store(items, stored.unreadable);
}

std::vector<HistoryItem> HistoryManager::loadHistory() const {
    assert(core::MainQueue::isMainThread());
    return readStoredHistory(true).items;
}

void HistoryManager::saveHistory(const std::vector<HistoryItem>& items) {
    assert(core::MainQueue::isMainThread());
    store(items, readStoredHistory(false).unreadable);
}

HistoryManager::StoredHistory HistoryManager::readStoredHistory(bool printDecodeError) const {
    const auto bytes = userDefaults.dataForKey(historyKey);
    // A value of another type reads as no history, silently, but is still not ours to lose.
    if (!bytes) return {{}, userDefaults.typeForKey(historyKey).has_value()};
    try {
        return {decodeHistory(*bytes), false};
    } catch (const std::exception& error) {
        if (printDecodeError) core::Console::print(std::string("❌ History decode error: ") + error.what());
        return {{}, true};
    }
}

void HistoryManager::store(const std::vector<HistoryItem>& items, bool replacesUnreadable) {
    std::string bytes;
    try {
        bytes = encodeHistory(items);
    } catch (const nlohmann::json::exception& error) {
        core::Console::print(std::string("❌ History save error: ") + error.what());
        return;
    }
    if (replacesUnreadable) backUpUnreadableValue(userDefaults, historyKey);
    userDefaults.setData(historyKey, bytes);
}
