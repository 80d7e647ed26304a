#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The built-in values that the app and its backend share to make and check the
// configuration key and the request token. They come from the settings ("authKey",
// "requestToken"), so a deployment can change them without a new build.
namespace auth {

struct KeyTable {
    // One user-perceived character to its replacement text.
    std::map<std::string, std::string> characters;
    // Appended to every key; a shared secret, never printed.
    std::string suffix;
};

struct TokenTables {
    int firstPosition = 0;  // the position range, both ends included
    int lastPosition = 0;
    int positionCount = 0;
    std::vector<int> slots;  // one per position, into the position block
    std::map<char, char> positionDigits;
    std::map<char, char> timeDigits;
};

inline constexpr std::size_t kKeyCharacterCount = 12;
inline constexpr std::size_t kKeySuffixLength = 10;
inline constexpr int kPositionBlockLength = 100;
inline constexpr int kTimeBlockLength = 124;
inline constexpr int kTokenLength = kPositionBlockLength + kTimeBlockLength;

// Read from the settings on first use. A malformed table stops the process with a message
// naming the setting, since no key or token could be made or checked without it.
const KeyTable& keyTable();
const TokenTables& tokenTables();

KeyTable parseKeyTable(const nlohmann::json& value);
TokenTables parseTokenTables(const nlohmann::json& value);

}  // namespace auth
