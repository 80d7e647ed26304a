/*
 * Makes the token sent with a lookup and answers whether the network is usable. A token starts
 * with the current time and a random set of positions. One block of random letters then records
 * the positions and a second carries the time digits at those positions, both using the tables of
 * auth::tokenTables(). The two blocks belong together only when built from the same position list,
 * in the same order.
 */
#include "app/backend/Reachability.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "app/backend/auth/AuthTables.h"
#include "platform/core/Random.h"
#include "platform/net/Reachability.h"

namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A character without an entry passes through unchanged, so the text keeps its length.
char hide(const std::map<char, char>& table, char c) {
    const auto found = table.find(c);
    return found == table.end() ? c : found->second;
}

std::string currentTimeText() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The cast drops the fraction of a millisecond: 1700000000.5 seconds becomes "1700000000500",
    // thirteen digits.
    return std::to_string(static_cast<std::int64_t>(seconds * 1000.0));
}

// Distinct positions in the order drawn; that order is what ties both blocks together.
std::vector<int> drawPositions(const auth::TokenTables& tables) {
    // Both ends count, hence the + 1: bounds 3 and 7 give a span of 5, draws from 0 to 4 and
    // positions from 3 to 7.
    const auto span = static_cast<std::uint64_t>(tables.lastPosition - tables.firstPosition + 1);
    std::vector<int> positions;
    positions.reserve(static_cast<std::size_t>(tables.positionCount));
    // The loop ends only if the range holds at least positionCount different values, so the bounds
    // and the count in the tables must be changed together.
    while (static_cast<int>(positions.size()) < tables.positionCount) {
        const int drawn = tables.firstPosition + static_cast<int>(core::randomBelow(span));
        // A repeated position is drawn again, because two time digits at one place would overwrite
        // each other.
        if (std::find(positions.begin(), positions.end(), drawn) == positions.end()) positions.push_back(drawn);
    }
    return positions;
}

}  // namespace

std::string Reachability::makeRequestToken() {
    const auto& tables = auth::tokenTables();
    const std::string timeText = currentTimeText();
    // Drawn once and handed to both blocks; a second draw would make the first block describe
    // places the second does not use.
    const std::vector<int> positions = drawPositions(tables);
    return makePositionBlock(positions, tables.slots) + makeTimeBlock(timeText, positions);
}

bool Reachability::isConnectedToNetwork() {
    const auto flags = net::Reachability::defaultRouteFlags();
    // A route that still needs a connection to be brought up can be flagged reachable, so both
    // flags are tested.
    return flags.reachable && !flags.connectionRequired;
}

std::string Reachability::makeRandomLetters(std::size_t count) {
    // The spaces only set the length; each is overwritten below, and a count of zero gives an
    // empty string.
    std::string letters(count, ' ');
    for (char& letter : letters) letter = kLetters[core::randomBelow(kLetters.size())];
    return letters;
}

std::string Reachability::encodePositionDigits(int position) {
    std::string text = std::to_string(position);
    const auto& table = auth::tokenTables().positionDigits;
    for (char& c : text) c = hide(table, c);
    return text;
}

std::string Reachability::makePositionBlock(const std::vector<int>& positions, const std::vector<int>& slots) {
    std::string block = makeRandomLetters(auth::kPositionBlockLength);
    // The shorter list decides, so surplus positions or slots are ignored.
    const std::size_t count = std::min(positions.size(), slots.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string digits = encodePositionDigits(positions[i]);
        const auto slot = static_cast<std::size_t>(slots[i]);
        // A pair needs two places. In a block of 100, slot 98 fills the last two, while slot 99 is
        // skipped and its letters stay random.
        if (slot + 1 >= block.size()) continue;
        // Before mapping, position 42 supplies '4' and '2'; a one-digit position such as 7
        // supplies its digit to both places.
        block[slot] = digits.front();
        block[slot + 1] = digits.back();
    }
    return block;
}

std::string Reachability::encodeTimeDigits(std::string_view timeText) {
    std::string hidden(timeText);
    const auto& table = auth::tokenTables().timeDigits;
    for (char& c : hidden) c = hide(table, c);
    return hidden;
}

std::string Reachability::makeTimeBlock(std::string_view timeText, const std::vector<int>& positions) {
    std::string block = makeRandomLetters(auth::kTimeBlockLength);
    const std::string hidden = encodeTimeDigits(timeText);
    // With fewer positions than digits, the trailing digits of the time are left out.
    const std::size_t count = std::min(positions.size(), hidden.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto position = static_cast<std::size_t>(positions[i]);
        // Digits follow the order drawn, not ascending places: with positions 40 and 12, the first
        // digit lands at 40 and the second at 12. A position beyond the block is skipped.
        if (position < block.size()) block[position] = hidden[i];
    }
    return block;
}
