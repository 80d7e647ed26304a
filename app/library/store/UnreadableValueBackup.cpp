#include "app/library/store/UnreadableValueBackup.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>

#include "platform/core/Console.h"

namespace {

std::string backupKey(std::string_view key, std::int64_t millisecondsSinceEpoch) {
    const std::time_t seconds = millisecondsSinceEpoch / 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    const std::string milliseconds = std::to_string(1000 + millisecondsSinceEpoch % 1000).substr(1);
    return std::string(key) + ".unreadable." + std::string(text, length) + "." + milliseconds + "Z";
}

}  // namespace

std::optional<std::string> backUpUnreadableValue(core::UserDefaults& defaults, std::string_view key) {
    // Each backup takes a later millisecond than the one before, and skips any key that is
    // taken (another run, or a clock set back), so no backup ever replaces another.
    static std::int64_t lastStamp = 0;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::int64_t stamp = std::max<std::int64_t>(now, lastStamp + 1);
    std::string target = backupKey(key, stamp);
    while (defaults.contains(target)) target = backupKey(key, ++stamp);
    lastStamp = stamp;

    if (!defaults.copyValue(key, target)) {
        core::Console::print("❌ Unreadable " + std::string(key) + " could not be backed up; it stays stored as it is");
        return std::nullopt;
    }
    core::Console::print("⚠️ Unreadable " + std::string(key) + " backed up to " + target);
    return target;
}
