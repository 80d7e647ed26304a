#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app/backend/Field.h"
#include "platform/core/UserDefaults.h"

// One entry of the download history; never changed, only replaced or removed.
struct HistoryItem {
    std::string postUrl;
    std::string thumbnail;  // base64 of the post's 60 x 60 JPEG thumbnail
    std::string date;       // the day of the save as todayDateString gave it; never parsed
    bool isVideo = false;

    static constexpr auto fields = std::tuple{
        backend::field("postUrl", &HistoryItem::postUrl), backend::field("thumbnail", &HistoryItem::thumbnail),
        backend::field("date", &HistoryItem::date), backend::field("isVideo", &HistoryItem::isVideo)};
    bool operator==(const HistoryItem&) const = default;
};

// The download history under "downloadHistory": newest first, one entry per link, at most
// 100. Keeps no copy: every change reads the stored list afresh and writes it back in one
// transaction, so a change made meanwhile by another process is never lost. Main thread only.
class HistoryManager {
public:
    // Made on first use, never destroyed.
    static HistoryManager& shared();

    // Puts the post first with today's date, replacing any entry with an equal link; true
    // when stored.
    bool addHistoryItem(const std::string& postUrl, const std::string& thumbnail, bool isVideo);
    // The stored list in stored order; empty when nothing readable is stored.
    std::vector<HistoryItem> loadHistory() const;
    // Replaces the stored list; an unreadable stored value is backed up first. True when stored.
    bool saveHistory(const std::vector<HistoryItem>& items);

private:
    struct StoredHistory {
        std::vector<HistoryItem> items;
        bool unreadable = false;  // a value is stored that does not read as a history
    };

    HistoryManager() = default;
    StoredHistory readStoredHistory(bool printDecodeError) const;
    // Reads, edits and writes the list in one transaction; prints the save error line and
    // returns false when it was not stored.
    bool change(bool printDecodeError, const std::function<void(std::vector<HistoryItem>&)>& edit);

    core::UserDefaults& userDefaults = core::UserDefaults::standard();
    const std::string historyKey = "downloadHistory";
    static constexpr std::size_t maxHistoryCount = 100;
};
