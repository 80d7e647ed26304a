// The key and token tables are checked whole when they are read from the settings: a table
// that could make keys or tokens the backend cannot read is refused, naming its setting.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "app/backend/auth/AuthTables.h"
#include "platform/core/Settings.h"

namespace {

// The message of the refusal, or "" when the table was accepted.
std::string refusal(const std::function<void()>& parse) {
    // Only std::invalid_argument counts as a refusal; an exception of another type leaves this
    // function and fails the calling test.
    try {
        parse();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "";
}

}  // namespace

TEST(AuthTables, TheBuiltInTablesAreAccepted) {
    // The built-in tables hold 12 key characters, a suffix of 10 and 13 positions, one for each
    // digit of a current time in milliseconds.
    EXPECT_EQ(auth::parseKeyTable(core::Settings::shared().value("authKey")).characters.size(), 12u);
    EXPECT_EQ(auth::parseKeyTable(core::Settings::shared().value("authKey")).suffix.size(), 10u);
    EXPECT_EQ(auth::parseTokenTables(core::Settings::shared().value("requestToken")).positionCount, 13);
}

TEST(AuthTables, AKeyTableThatIsNotWholeIsRefused) {
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        std::string refusal;
    };
    // Erasing "9" leaves 11 entries and adding "a" makes 13; the short suffix has 9 characters and
    // the long one 11. The last two suffixes are 10 bytes long, "é" taking two, so their length is
    // right and only their content can be refused.
    const Case cases[] = {
        {"an entry less", [](auto& t) { t["characterTable"].erase("9"); },
         "setting \"authKey.characterTable\": must hold 12 entries"},
        {"an entry more", [](auto& t) { t["characterTable"]["a"] = "1xA"; },
         "setting \"authKey.characterTable\": must hold 12 entries"},
        {"a short suffix", [](auto& t) { t["suffix"] = "Kp3Vq8sLw"; },
         "setting \"authKey.suffix\": must be 10 ASCII characters"},
        {"a long suffix", [](auto& t) { t["suffix"] = "Kp3Vq8sLw2x"; },
         "setting \"authKey.suffix\": must be 10 ASCII characters"},
        {"a space in the suffix", [](auto& t) { t["suffix"] = "Kp3Vq8sL w"; },
         "setting \"authKey.suffix\": must be 10 ASCII characters"},
        {"a letter outside ASCII", [](auto& t) { t["suffix"] = "Kp3Vq8s\xc3\xa9w"; },
         "setting \"authKey.suffix\": must be 10 ASCII characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes its own copy, so a change does not reach the next case.
        auto table = core::Settings::shared().value("authKey");
        c.change(table);
        EXPECT_EQ(refusal([&] { auth::parseKeyTable(table); }), c.refusal);
    }
}

TEST(AuthTables, MorePositionsThanTheTimeHasDigitsAreRefused) {
    auto tables = core::Settings::shared().value("requestToken");
    tables["positionCount"] = 14;
    // The slot list grows with the count, so the two still agree at 14 and only the 13 digits of
    // the time are exceeded.
    tables["slots"].push_back(94);
    EXPECT_EQ(refusal([&] { auth::parseTokenTables(tables); }),
              "setting \"requestToken.positionCount\": must not exceed the digits of the time in milliseconds");
}
