/*
 * Builds the configuration key in two stages. The overload without arguments gathers version,
 * region and country from the running app, and the other joins, maps and suffixes them, so given
 * parts always lead to the same key under the same table.
 */
#include "app/backend/AuthKey.h"

#include <unordered_map>

#include "app/backend/Globals.h"
#include "app/backend/auth/AuthTables.h"
#include "platform/core/Locale.h"
#include "platform/core/Text.h"
#include "platform/services/Storefront.h"

std::string makeAuthKey() {
    const std::string& version = Globals::shared().appVersion;
    return makeAuthKey(version, core::Locale::current().regionCode(), services::Storefront::countryCode());
}

std::string makeAuthKey(std::string_view appVersion, const std::optional<std::string>& regionCode,
                        const std::optional<std::string>& countryCode) {
    std::string joined(appVersion);
    joined += '-';
    // A missing part leaves its dashes in place: version "2.1" without a region but with country
    // "USA" joins as "2.1--USA".
    joined += regionCode.value_or("");
    joined += '-';
    joined += countryCode.value_or("");
    // The suffix is added after the mapping, so it goes out exactly as the table holds it.
    return encodeAuthKeyCharacters(joined) + auth::keyTable().suffix;
}

std::string encodeAuthKeyCharacters(std::string_view text) {
    // Keyed by canonical form, so a character matches its entry however it is composed.
    static const std::unordered_map<std::string, std::string> table = [] {
        std::unordered_map<std::string, std::string> byCanonicalForm;
        // emplace keeps the first entry when two characters of the table share a canonical form.
        for (const auto& [character, replacement] : auth::keyTable().characters)
            byCanonicalForm.emplace(core::text::canonicalForm(character), replacement);
        return byCanonicalForm;
    }();
    const auto characters = core::text::characters(text);
    std::string output;
    // Seven bytes per character is only a reservation; longer replacements still fit because the
    // string grows.
    output.reserve(characters.size() * 7);
    for (const auto& character : characters) {
        const auto found = table.find(core::text::canonicalForm(character));
        // The canonical form serves the search alone: a character without an entry is copied in
        // its original composition.
        output += found == table.end() ? character : found->second;
    }
    return output;
}
