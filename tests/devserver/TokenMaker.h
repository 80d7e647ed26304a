#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Keys and tokens made straight from the shared tables, so the devserver's checks are tested
// without the app's own makers.
namespace devservertest {

struct Token {
    std::string text;
    std::vector<int> positions;  // in slot order
};

// A request token that carries `timeMs`.
Token makeToken(std::int64_t timeMs);
// The configuration key for a joined "VERSION-REGION-COUNTRY" text.
std::string makeKey(const std::string& joined);
std::int64_t nowMs();

}  // namespace devservertest
