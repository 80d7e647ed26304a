/*
 * Checks that an auth key is the version, region and country, replaced character by character and
 * joined by the replacement for "-", with a suffix at the end. Expected replacements and the
 * suffix are looked up in auth::keyTable() instead of being spelled out. Settings and locale reach
 * the code through environment variables, which stay set for the rest of the process once a test
 * has changed them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "app/backend/AuthKey.h"
#include "app/backend/Globals.h"
#include "app/backend/auth/AuthTables.h"
#include "platform/core/Paths.h"

namespace {

// The built-in replacement of one character, so the cases read as the key is built.
std::string mapped(const std::string& character) { return auth::keyTable().characters.at(character); }

std::string suffix() { return auth::keyTable().suffix; }

void useSettings(const std::string& json) {
    const auto file = core::Paths::home() / "settings-override.json";
    // The temporary stream closes at the end of this statement, so the JSON is on disk before the
    // variable names the file.
    std::ofstream(file) << json;
    ::setenv("KEEPSAKE_SETTINGS", file.c_str(), 1);
}

}  // namespace

TEST(AuthKey, JoinsVersionRegionAndCountryWithEmptyMissingParts) {
    struct Case {
        const char* version;
        std::optional<std::string> region;
        std::optional<std::string> country;
        std::string expected;
    };
    const std::string dash = mapped("-");
    // An absent part keeps its separator, and an empty country counts as absent: with no parts at
    // all the key is two separators and the suffix.
    const Case cases[] = {
        {"1.0", "US", "USA", mapped("1") + mapped(".") + mapped("0") + dash + "US" + dash + "USA"},
        {"1.0", "US", std::nullopt, mapped("1") + mapped(".") + mapped("0") + dash + "US" + dash},
        {"1.0", std::nullopt, "DEU", mapped("1") + mapped(".") + mapped("0") + dash + dash + "DEU"},
        {"", std::nullopt, std::nullopt, dash + dash},
        {"2b", "419", "", mapped("2") + "b" + dash + mapped("4") + mapped("1") + mapped("9") + dash},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(makeAuthKey(c.version, c.region, c.country), c.expected + suffix());
    }
}

TEST(AuthKey, MapsUserPerceivedCharactersAndKeepsThoseWithoutAnEntry) {
    // Three built-in entries traded for a flag (two code points), a composed letter and its base,
    // so that the table keeps its twelve entries.
    useSettings(R"({"authKey":{"characterTable":{"7":null,"8":null,"9":null,"🇩🇪":"DE","é":"E","e":"x"}}})");
    struct Case {
        const char* input;
        std::string expected;
    };
    // The "e" entry shows matching by code point: that would turn e plus a combining mark into "x"
    // plus the mark, whereas the whole character must match or stay unchanged.
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"a-b", "a" + mapped("-") + "b"},
        {"🇩🇪", "DE"},
        {"🇫🇷", "🇫🇷"},
        {"caf\xc3\xa9", "caf" "E"},
        // Decomposed, the accented letter is still one character, matched canonically.
        {"cafe\xcc\x81", "caf" "E"},
        {"e\xcc\x88", "e\xcc\x88"},
        {"été", "E" "t" "E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(encodeAuthKeyCharacters(c.input), c.expected);
    }
}

TEST(AuthKey, IsMadeFromTheBundleVersionLocaleRegionAndStorefront) {
    useSettings(R"({"storefrontCountryCode":"DEU"})");
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    std::string joined;
    // Each version character needs a table entry here, since at() throws for one without.
    for (char c : Globals::shared().appVersion) joined += mapped(std::string(1, c));
    EXPECT_FALSE(Globals::shared().appVersion.empty());
    EXPECT_EQ(makeAuthKey(), joined + mapped("-") + "DE" + mapped("-") + "DEU" + suffix());

    ::setenv("LC_ALL", "de", 1);
    // A locale without a region leaves two separators side by side, and the second call must pick
    // up the new LC_ALL.
    EXPECT_EQ(makeAuthKey(), joined + mapped("-") + mapped("-") + "DEU" + suffix());
}
