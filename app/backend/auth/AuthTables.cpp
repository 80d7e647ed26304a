/*
 * Turns the settings "authKey" and "requestToken" into checked tables. keyTable() and
 * tokenTables() each read their setting on the first call, run the matching parser and keep the
 * result in a function-local static, so a setting changed later has no effect on a table already
 * built. The parsers report bad input by throwing through fail(), with the setting's name in the
 * message. loadOrExit turns such an exception into a line on stderr and ends the process, while a
 * direct caller of a parser gets the exception itself.
 */
#include "app/backend/auth/AuthTables.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "platform/core/Settings.h"

namespace auth {

namespace {

// The exception is not one of the JSON library's, so a fail() inside the try block of
// parseTokenTables passes its catch clause and keeps its own, more precise setting name.
[[noreturn]] void fail(const std::string& setting, const std::string& why) {
    throw std::invalid_argument("setting \"" + setting + "\": " + why);
}

// Builds a one-to-one map from the ten digits to single characters. If "1" and "2" both gave "x",
// an "x" could not be turned back into one digit, so a repeated image is refused.
std::map<char, char> parseDigitTable(const nlohmann::json& value, const std::string& setting) {
    if (!value.is_object()) fail(setting, "must be an object");
    std::map<char, char> table;
    std::set<char> images;
    for (auto& [digit, replacement] : value.items()) {
        if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9') fail(setting, "keys must be decimal digits");
        // size() counts bytes, so a character that takes two or more bytes in UTF-8 is refused as
        // well.
        if (!replacement.is_string() || replacement.get<std::string>().size() != 1)
            fail(setting, "values must be single characters");
        const char image = replacement.get<std::string>()[0];
        if (!images.insert(image).second) fail(setting, "two digits map to the same character");
        table.emplace(digit[0], image);
    }
    // Keys are single digits and cannot repeat in the map, so ten entries mean that no digit is
    // missing.
    if (table.size() != 10) fail(setting, "must map all ten digits");
    return table;
}

template <class Parse>
auto loadOrExit(const char* setting, Parse parse) {
    try {
        return parse(core::Settings::shared().value(setting));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Keepsake cannot start: %s\n", error.what());
        std::exit(78);
    }
}

}  // namespace

KeyTable parseKeyTable(const nlohmann::json& value) {
    if (!value.is_object()) fail("authKey", "must be an object");
    KeyTable table;
    // A missing table becomes an empty object here and is then refused by the entry count below.
    const auto& characters = value.value("characterTable", nlohmann::json::object());
    if (!characters.is_object()) fail("authKey.characterTable", "must be an object");
    for (auto& [character, replacement] : characters.items()) {
        if (!replacement.is_string()) fail("authKey.characterTable", "values must be texts");
        table.characters.emplace(character, replacement.get<std::string>());
    }
    if (table.characters.size() != kKeyCharacterCount)
        fail("authKey.characterTable", "must hold " + std::to_string(kKeyCharacterCount) + " entries");
    const auto& suffix = value.value("suffix", nlohmann::json());
    if (!suffix.is_string()) fail("authKey.suffix", "must be a text");
    table.suffix = suffix.get<std::string>();
    // The range leaves out the space, control characters and DEL. Bytes of non-ASCII text fail
    // whether char is signed (negative) or unsigned (above 0x7F). An empty suffix would pass this
    // test, so the length is checked too.
    const bool ascii = std::all_of(table.suffix.begin(), table.suffix.end(), [](char c) { return c > 0x20 && c < 0x7F; });
    if (table.suffix.size() != kKeySuffixLength || !ascii)
        fail("authKey.suffix", "must be " + std::to_string(kKeySuffixLength) + " ASCII characters");
    return table;
}

TokenTables parseTokenTables(const nlohmann::json& value) {
    if (!value.is_object()) fail("requestToken", "must be an object");
    TokenTables tables;
    // at() and get() throw the library's own exceptions for a missing key or a wrong type; they
    // are rethrown through fail() so that the message names the setting.
    try {
        const auto range = value.at("positionRange").get<std::vector<int>>();
        if (range.size() != 2) fail("requestToken.positionRange", "must hold two numbers");
        tables.firstPosition = range[0];
        tables.lastPosition = range[1];
        tables.positionCount = value.at("positionCount").get<int>();
        tables.slots = value.at("slots").get<std::vector<int>>();
    } catch (const nlohmann::json::exception& error) {
        fail("requestToken", error.what());
    }
    // Positions are carried by their first and last digit, so they must have at most two.
    if (tables.firstPosition < 0 || tables.lastPosition < tables.firstPosition ||
        tables.lastPosition >= kTimeBlockLength || tables.lastPosition > 99)
        fail("requestToken.positionRange", "must lie inside the time block and below 100");
    // A range such as 8 to 12 is refused, while 0 to 9 and 10 to 99 pass: all positions must have
    // the same number of digits.
    if (tables.firstPosition < 10 && tables.lastPosition >= 10)
        fail("requestToken.positionRange", "must not mix one- and two-digit positions");
    // Both ends count, so 10 to 20 offers 11 positions.
    if (tables.positionCount <= 0 || tables.positionCount > tables.lastPosition - tables.firstPosition + 1)
        fail("requestToken.positionCount", "must be positive and fit the position range");
    // Each position carries one digit of the time in milliseconds, which has 13 digits until 2286.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    if (tables.positionCount > static_cast<int>(std::to_string(now).size()))
        fail("requestToken.positionCount", "must not exceed the digits of the time in milliseconds");
    if (static_cast<int>(tables.slots.size()) != tables.positionCount)
        fail("requestToken.slots", "must hold one slot per position");
    // A slot takes two neighbouring characters, itself and the next. Slots 4 and 6 use 4, 5, 6 and
    // 7 and pass; 4 and 5 both need 5 and are refused. The last usable slot is 98, whose pair ends
    // at 99.
    std::set<int> used;
    for (int slot : tables.slots) {
        if (slot < 0 || slot + 1 >= kPositionBlockLength) fail("requestToken.slots", "must lie inside the position block");
        if (!used.insert(slot).second || !used.insert(slot + 1).second)
            fail("requestToken.slots", "slot pairs must not share a character");
    }
    // A missing table arrives as null and is refused by parseDigitTable as not being an object.
    tables.positionDigits = parseDigitTable(value.value("positionDigits", nlohmann::json()), "requestToken.positionDigits");
    tables.timeDigits = parseDigitTable(value.value("timeDigits", nlohmann::json()), "requestToken.timeDigits");
    return tables;
}

// The language runs a static's initializer once, even when several threads make the first call
// together; the others wait for it to finish.
const KeyTable& keyTable() {
    static const KeyTable table = loadOrExit("authKey", parseKeyTable);
    return table;
}

const TokenTables& tokenTables() {
    static const TokenTables tables = loadOrExit("requestToken", parseTokenTables);
    return tables;
}

}  // namespace auth
