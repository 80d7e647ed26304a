/*
 * Builds request tokens and configuration keys from the shared tables. A token is a position block
 * followed by a time block: the first says where in the second the digits of the time lie, and
 * random letters fill the rest.
 */
#include "tests/devserver/TokenMaker.h"

#include <chrono>
#include <random>
#include <set>

#include "app/backend/auth/AuthTables.h"

namespace devservertest {

namespace {

std::string randomLetters(std::mt19937& random, int count) {
    static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string text;
    for (int i = 0; i < count; ++i) text += letters[pick(random)];
    return text;
}

}  // namespace

Token makeToken(std::int64_t timeMs) {
    const auto& tables = auth::tokenTables();
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> range(tables.firstPosition, tables.lastPosition);
    std::set<int> drawn;
    Token token;
    // The set turns away repeats, while the vector keeps the order of drawing. The range must hold
    // at least positionCount values, or this never ends.
    while (static_cast<int>(token.positions.size()) < tables.positionCount) {
        const int position = range(random);
        if (drawn.insert(position).second) token.positions.push_back(position);
    }

    std::string positionBlock = randomLetters(random, auth::kPositionBlockLength);
    for (std::size_t i = 0; i < token.positions.size(); ++i) {
        // First and last character stand for the whole number, so positions need two digits: 27
        // gives '2' and '7'.
        const std::string digits = std::to_string(token.positions[i]);
        positionBlock[tables.slots[i]] = tables.positionDigits.at(digits.front());
        positionBlock[tables.slots[i] + 1] = tables.positionDigits.at(digits.back());
    }
    std::string timeBlock = randomLetters(random, auth::kTimeBlockLength);
    const std::string time = std::to_string(timeMs);
    // Digit i of the time goes to the i-th drawn position; the shorter of the two lists ends the
    // loop.
    for (std::size_t i = 0; i < token.positions.size() && i < time.size(); ++i)
        timeBlock[token.positions[i]] = tables.timeDigits.at(time[i]);
    token.text = positionBlock + timeBlock;
    return token;
}

std::string makeKey(const std::string& joined) {
    const auto& table = auth::keyTable();
    std::string key;
    for (char c : joined) {
        // Characters without an entry go into the key unchanged.
        const auto entry = table.characters.find(std::string(1, c));
        key += entry == table.characters.end() ? std::string(1, c) : entry->second;
    }
    return key + table.suffix;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace devservertest
