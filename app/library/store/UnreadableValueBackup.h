#pragma once

#include <string>
#include <string_view>

#include "platform/core/UserDefaults.h"

// Copies the value under `key` (its bytes and its type) to a key of its own,
// "<key>.unreadable.<UTC time to the millisecond>", that no earlier backup holds, and prints
// one console line naming it; returns that key. Call only when a value is stored under `key`.
std::string backUpUnreadableValue(core::UserDefaults& defaults, std::string_view key);
