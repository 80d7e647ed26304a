#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/backend/auth/AuthTables.h"

namespace devserver {

// The time a request token carries, in milliseconds since 1970. A token holds only the
// first positionCount digits of the time, so the time is known to lie in [earliest, latest].
struct TokenTime {
    std::int64_t earliest = 0;
    std::int64_t latest = 0;
};

// Reads the positions from the slot pairs and the time digits from those positions, given
// the number of digits the time has now; nothing when the token is malformed.
std::optional<TokenTime> readTokenTime(std::string_view token, const auth::TokenTables& tables, int timeDigitCount);

// Whether `token` is well formed and its time lies within `toleranceMs` of `nowMs`.
bool isFreshToken(std::string_view token, const auth::TokenTables& tables, std::int64_t nowMs,
                  std::int64_t toleranceMs);

}  // namespace devserver
