/*
 * Stores the download history as one encoded list, newest entry first. Additions and whole
 * replacements both pass through change(), which reads, edits, encodes and writes inside one
 * transaction and prints why a save failed. The length limit and the rule of one entry per link
 * are applied in addHistoryItem only; saveHistory stores the list as given.
 */
#include "app/library/store/HistoryManager.h"

#include <algorithm>
#include <cassert>
#include <exception>

#include "app/backend/Globals.h"
#include "app/library/store/StoredRecords.h"
#include "app/library/store/UnreadableValueBackup.h"
#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Text.h"

HistoryManager& HistoryManager::shared() {
    assert(core::MainQueue::isMainThread());
    static HistoryManager instance;
    return instance;
}

bool HistoryManager::addHistoryItem(const std::string& postUrl, const std::string& thumbnail, bool isVideo) {
    assert(core::MainQueue::isMainThread());
    HistoryItem added{postUrl, thumbnail, Globals::shared().todayDateString(), isVideo};
    return change(true, [&](std::vector<HistoryItem>& items) {
        // Older entries with the link go before the new one is inserted, or this would erase the
        // new one too. Moving added empties it, so the edit is good for a single run.
        std::erase_if(items, [&](const HistoryItem& item) { return core::text::canonicallyEqual(item.postUrl, postUrl); });
        items.insert(items.begin(), std::move(added));
        // With 100 entries and a new link the list reaches 101, and the last, oldest one is
        // dropped. Saving a known link again removes one and adds one, so nothing else falls out.
        if (items.size() > maxHistoryCount) items.resize(maxHistoryCount);
    });
}

std::vector<HistoryItem> HistoryManager::loadHistory() const {
    assert(core::MainQueue::isMainThread());
    return readStoredHistory(true).items;
}

bool HistoryManager::saveHistory(const std::vector<HistoryItem>& items) {
    assert(core::MainQueue::isMainThread());
    // The old items are discarded unread, so a decode error is not worth printing here.
    return change(false, [&](std::vector<HistoryItem>& stored) { stored = items; });
}

HistoryManager::StoredHistory HistoryManager::readStoredHistory(bool printDecodeError) const {
    const auto bytes = userDefaults.dataForKey(historyKey);
    // A value of another type reads as no history, silently, but is still not ours to lose.
    if (!bytes) return {{}, userDefaults.contains(historyKey)};
    try {
        return {stored::decodeList<HistoryItem>(*bytes), false};
    } catch (const std::exception& error) {
        if (printDecodeError) core::Console::print(std::string("❌ History decode error: ") + error.what());
        return {{}, true};
    }
}

bool HistoryManager::change(bool printDecodeError, const std::function<void(std::vector<HistoryItem>&)>& edit) {
    // This text stands unless encoding or the backup fails and puts its own reason in its place.
    std::string failure = "the user defaults did not store it";
    const bool stored = userDefaults.transaction([&] {
        auto [items, unreadable] = readStoredHistory(printDecodeError);
        edit(items);
        std::string bytes;
        try {
            bytes = stored::encodeList(items);
        } catch (const std::exception& error) {
            failure = error.what();
            return false;
        }
        // The backup must succeed before setData replaces the unreadable bytes.
        if (unreadable && !backUpUnreadableValue(userDefaults, historyKey)) {
            failure = "the unreadable stored history could not be backed up, so it stays as it is";
            return false;
        }
        return userDefaults.setData(historyKey, bytes);
    });
    if (!stored) core::Console::print("❌ History save error: " + failure);
    return stored;
}
