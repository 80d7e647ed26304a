#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/UserDefaults.h"
#include "platform/core/testing/ConsoleCapture.h"

namespace librarytest {

inline core::UserDefaults& defaults() { return core::UserDefaults::standard(); }

inline std::optional<std::string> storedBytes(std::string_view key) { return defaults().dataForKey(key); }

// The backup keys that the console named for `key`, in the order they were made.
inline std::vector<std::string> backupKeysNamed(const core::testing::ConsoleCapture& console, std::string_view key) {
    const std::string prefix = "⚠️ Unreadable " + std::string(key) + " backed up to ";
    std::vector<std::string> keys;
    for (const auto& line : console.lines()) {
        if (line.starts_with(prefix)) keys.push_back(line.substr(prefix.size()));
    }
    return keys;
}

}  // namespace librarytest
