/*
 * Decodes the time hidden in a request token and judges whether it is recent. Slot pairs in the
 * token's first block name positions in its second block, and the characters there map back to the
 * leading digits of a millisecond time. Because the remaining digits are unknown, the result is a
 * range, which isFreshToken compares with a window around the present.
 */
#include "devserver/TokenCheck.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace devserver {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The table runs from digit to image, so decoding searches it by value.
std::optional<int> digitOf(char image, const std::map<char, char>& table) {
    for (const auto& [digit, mapped] : table)
        if (mapped == image) return digit - '0';
    return std::nullopt;
}

}  // namespace

std::optional<TokenTime> readTokenTime(std::string_view token, const auth::TokenTables& tables, int timeDigitCount) {
    if (token.size() != static_cast<std::size_t>(auth::kTokenLength)) return std::nullopt;
    const std::string_view positionBlock = token.substr(0, auth::kPositionBlockLength);
    const std::string_view timeBlock = token.substr(auth::kPositionBlockLength);
    const bool oneDigitPositions = tables.lastPosition < 10;

    std::set<std::size_t> placed;
    std::vector<int> positions;
    for (int slot : tables.slots) {
        const auto first = digitOf(positionBlock[slot], tables.positionDigits);
        const auto last = digitOf(positionBlock[slot + 1], tables.positionDigits);
        if (!first || !last) return std::nullopt;
        // One-digit positions are written twice, so the pair must decode to the same digit: 7 and
        // 7 give 7. Otherwise 1 and 4 give 14.
        if (oneDigitPositions && *first != *last) return std::nullopt;
        const int position = oneDigitPositions ? *first : *first * 10 + *last;
        if (position < tables.firstPosition || position > tables.lastPosition) return std::nullopt;
        // `placed` holds indexes into the whole token, hence the offset. A position named twice is
        // refused.
        if (!placed.insert(auth::kPositionBlockLength + position).second) return std::nullopt;
        placed.insert(slot);
        placed.insert(slot + 1);
        positions.push_back(position);
    }

    std::string prefix;
    for (int position : positions) {
        const auto digit = digitOf(timeBlock[position], tables.timeDigits);
        if (!digit) return std::nullopt;
        prefix += static_cast<char>('0' + *digit);
    }
    // Every character that carries nothing is a filler letter.
    for (std::size_t i = 0; i < token.size(); ++i)
        if (!placed.contains(i) && !isAsciiLetter(token[i])) return std::nullopt;

    if (prefix.size() > 1 && prefix[0] == '0') return std::nullopt;
    // With the prefix "17123" and 13 digits, 8 are missing and the scale is 100000000, so the
    // range is 1712300000000 to 1712399999999.
    const int missing = std::max(0, timeDigitCount - static_cast<int>(prefix.size()));
    // Any number of 18 digits fits in 64 signed bits, so the arithmetic below cannot overflow.
    if (prefix.size() + missing > 18) return std::nullopt;
    std::int64_t scale = 1;
    for (int i = 0; i < missing; ++i) scale *= 10;
    const std::int64_t earliest = std::stoll(prefix) * scale;
    return TokenTime{earliest, earliest + scale - 1};
}

bool isFreshToken(std::string_view token, const auth::TokenTables& tables, std::int64_t nowMs,
                  std::int64_t toleranceMs) {
    const auto time = readTokenTime(token, tables, static_cast<int>(std::to_string(nowMs).size()));
    // The two ranges need only touch, so a shorter prefix makes the test more lenient.
    return time && time->latest >= nowMs - toleranceMs && time->earliest <= nowMs + toleranceMs;
}

}  // namespace devserver
