/*
 * Checks the request token by reading it back the way its receiver would, then checks the parts it
 * is built from. A token is a block of 100 characters that hides the positions, followed by a
 * block of 124 that hides one time digit at each position; the rest is random letters. Because of
 * the randomness, whole tokens are tested over many runs or by statistical bounds, and the block
 * builders with fixed inputs. The last test checks connectivity against the kernel's routing
 * table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>

#include "app/backend/Reachability.h"
#include "app/backend/auth/AuthTables.h"

namespace {

std::int64_t nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Searches the table backwards, from the hidden character to its digit. This gives one answer only
// while no two digits share an image.
char reveal(const std::map<char, char>& table, char hidden) {
    for (const auto& [digit, image] : table)
        if (image == hidden) return digit;
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and a placeholder returned.
    ADD_FAILURE() << "no digit is hidden as " << hidden;
    return '?';
}

// Reads a token back as the backend does: positions from the slots, then the time digits.
struct ReadToken {
    std::vector<int> positions;
    std::string time;
    std::set<std::size_t> placed;  // indexes into the token that carry digits
};

ReadToken readToken(const std::string& token) {
    const auto& tables = auth::tokenTables();
    ReadToken read;
    for (const int slot : tables.slots) {
        // Each slot is two characters wide. The checked access throws when a token is too short,
        // where plain indexing would read past its end.
        const char first = reveal(tables.positionDigits, token.at(slot));
        const char last = reveal(tables.positionDigits, token.at(slot + 1));
        // When the range starts at 10 or more, both characters count: a hidden 4 and 2 make 42.
        const std::string digits = tables.firstPosition >= 10 ? std::string{first, last} : std::string{first};
        read.positions.push_back(std::stoi(digits));
        read.placed.insert({static_cast<std::size_t>(slot), static_cast<std::size_t>(slot) + 1});
    }
    // The digits follow the order of the slots, not of the positions: with positions 42 and 15,
    // the first digit of the time is at index 142 and the second at 115.
    for (const int position : read.positions) {
        const auto index = static_cast<std::size_t>(auth::kPositionBlockLength + position);
        read.time += reveal(tables.timeDigits, token.at(index));
        read.placed.insert(index);
    }
    return read;
}

// Compares plain ranges, so the answer does not depend on the locale.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

TEST(RequestToken, CarriesTheTimeAtDistinctPositionsAmongLetters) {
    const auto& tables = auth::tokenTables();
    for (int run = 0; run < 200; ++run) {
        const auto before = nowMilliseconds();
        const std::string token = Reachability::makeRequestToken();
        const auto after = nowMilliseconds();
        ASSERT_EQ(token.size(), 224u);

        const ReadToken read = readToken(token);
        // The set drops duplicates, so equal sizes mean that no position was used twice. A
        // repeated one would have to hold two digits in one place.
        EXPECT_EQ(std::set<int>(read.positions.begin(), read.positions.end()).size(),
                  static_cast<std::size_t>(tables.positionCount));
        for (const int position : read.positions) {
            EXPECT_GE(position, tables.firstPosition);
            EXPECT_LE(position, tables.lastPosition);
        }
        // The token carries as many leading digits as there are positions.
        const std::string earliest = std::to_string(before), latest = std::to_string(after);
        ASSERT_EQ(read.time.size(), static_cast<std::size_t>(tables.positionCount));
        // Strings of digits with equal length sort like the numbers they spell, so the hidden time
        // can be compared with the clock readings taken before and after.
        EXPECT_GE(read.time, earliest.substr(0, read.time.size()));
        EXPECT_LE(read.time, latest.substr(0, read.time.size()));
        for (std::size_t i = 0; i < token.size(); ++i)
            if (!read.placed.contains(i)) {
                // A digit or symbol left among the filler letters would show where something is
                // hidden.
                EXPECT_TRUE(isAsciiLetter(token[i])) << "index " << i;
            }
    }
}

TEST(RequestToken, TwoTokensOfOneMillisecondDifferInLettersAndPositions) {
    // Tokens take microseconds, so two in a row soon fall into the same millisecond.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const std::string first = Reachability::makeRequestToken();
        const std::string second = Reachability::makeRequestToken();
        const ReadToken a = readToken(first), b = readToken(second);
        // The clock moved on between the two tokens, so they would differ anyway; only a pair with
        // equal times tests the randomness.
        if (a.time != b.time) continue;
        EXPECT_NE(first, second);
        // The first 100 characters are the position block, so this part alone has to differ as
        // well.
        EXPECT_NE(first.substr(0, 100), second.substr(0, 100));
        EXPECT_NE(a.positions, b.positions);
        return;
    }
    FAIL() << "no two tokens shared a millisecond";
}

TEST(RequestToken, WritesEachPositionByItsFirstAndLastDigit) {
    const auto& digits = auth::tokenTables().positionDigits;
    // 42 is written as its 4 and its 2, while 5 and 7 have one digit, which is both first and last
    // and so is written twice. Slot 98 is the last that fits, since its pair fills indexes 98 and
    // 99.
    const std::string block = Reachability::makePositionBlock({5, 42, 7}, {3, 10, 98});
    ASSERT_EQ(block.size(), 100u);
    EXPECT_EQ(block[3], digits.at('5'));
    EXPECT_EQ(block[4], digits.at('5'));
    EXPECT_EQ(block[10], digits.at('4'));
    EXPECT_EQ(block[11], digits.at('2'));
    EXPECT_EQ(block[98], digits.at('7'));
    EXPECT_EQ(block[99], digits.at('7'));
    EXPECT_EQ(Reachability::encodePositionDigits(42), (std::string{digits.at('4'), digits.at('2')}));
}

TEST(RequestToken, PlacesOnlyAsManyTimeDigitsAsPositions) {
    const auto& digits = auth::tokenTables().timeDigits;
    EXPECT_EQ(Reachability::encodeTimeDigits("1207"),
              (std::string{digits.at('1'), digits.at('2'), digits.at('0'), digits.at('7')}));
    // Characters that are not digits pass through unchanged.
    EXPECT_EQ(Reachability::encodeTimeDigits("-x"), "-x");

    // The digits go to the positions in the order given: 1 to index 9, 2 to 0 and 0 to 123. The 7
    // has no position left and is dropped.
    const std::string block = Reachability::makeTimeBlock("1207", {9, 0, 123});
    ASSERT_EQ(block.size(), 124u);
    EXPECT_EQ(block[9], digits.at('1'));
    EXPECT_EQ(block[0], digits.at('2'));
    EXPECT_EQ(block[123], digits.at('0'));
}

TEST(RequestToken, DrawsLettersUniformlyFromBothCases) {
    EXPECT_EQ(Reachability::makeRandomLetters(0), "");
    const std::string letters = Reachability::makeRandomLetters(20000);
    ASSERT_EQ(letters.size(), 20000u);
    EXPECT_TRUE(std::all_of(letters.begin(), letters.end(), isAsciiLetter));
    std::map<char, int> counts;
    for (const char c : letters) ++counts[c];
    // 26 letters in two cases make 52, so every one of them has to turn up.
    EXPECT_EQ(counts.size(), 52u);
    // Each letter expects about 385 draws; this bound fails by chance far less than once in 10^9 runs.
    for (const auto& [letter, count] : counts) {
        // The count of one letter has a standard deviation of about 19, so both bounds lie nearly
        // seven or more deviations from the expected 385.
        EXPECT_GT(count, 250) << letter;
        EXPECT_LT(count, 530) << letter;
    }
}

TEST(NetworkConnectivity, IsTrueOnThisMachinesDefaultRoute) {
    // The test needs a machine whose kernel has an IPv4 default route on a link that is up.
    std::ifstream routes("/proc/net/route");
    std::string line;
    bool hasDefault = false;
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string interface, destination;
        if (fields >> interface >> destination && destination == "00000000") hasDefault = true;
    }
    if (!hasDefault) GTEST_SKIP() << "this machine has no default route";
    EXPECT_TRUE(Reachability::isConnectedToNetwork());
}
