#include "devserver/AuthKeyCheck.h"

#include <algorithm>

namespace devserver {

namespace {

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::optional<std::string> decodeAuthKey(std::string_view key, const auth::KeyTable& table) {
    if (key.size() < table.suffix.size() || key.substr(key.size() - table.suffix.size()) != table.suffix)
        return std::nullopt;
    std::string_view encoded = key.substr(0, key.size() - table.suffix.size());

    // The replacement texts are distinct codes that begin with a digit, so at each place at
    // most one of them matches; anything else is a character that passed through unmapped.
    std::string joined;
    while (!encoded.empty()) {
        const auto code = std::find_if(table.characters.begin(), table.characters.end(), [&](const auto& entry) {
            return !entry.second.empty() && encoded.substr(0, entry.second.size()) == entry.second;
        });
        if (code != table.characters.end()) {
            joined += code->first;
            encoded.remove_prefix(code->second.size());
            continue;
        }
        const std::string_view character =
            encoded.substr(0, std::min(encoded.size(), sequenceLength(static_cast<unsigned char>(encoded[0]))));
        // The app maps every character the table has an entry for, so one standing bare is forged.
        if (table.characters.contains(std::string(character))) return std::nullopt;
        joined += character;
        encoded.remove_prefix(character.size());
    }
    if (std::count(joined.begin(), joined.end(), '-') != 2) return std::nullopt;
    return joined;
}

}  // namespace devserver
