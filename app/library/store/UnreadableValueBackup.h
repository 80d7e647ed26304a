#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/UserDefaults.h"

// Copies the value under `key` (its bytes and its type, also a type this version does not
// know) to a key of its own, "<key>.unreadable.<UTC time to the millisecond>", that no earlier
// backup holds, and prints one console line naming it; returns that key. When the copy cannot
// be stored, prints a line saying so and returns none: the caller must then leave the value
// as it is. Call only when a value is stored under `key`.
std::optional<std::string> backUpUnreadableValue(core::UserDefaults& defaults, std::string_view key);
