/*
 * Checks how a machine identifier becomes a readable model name and how the locale variables
 * become a two-character language. The inputs are process-wide environment variables, so the tests
 * set or clear them before they call the code. The model name must also stay the same object once
 * read, and the language must print exact console lines.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/backend/DeviceLanguage.h"
#include "app/backend/DeviceModelName.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "platform/services/DeviceInfo.h"

TEST(DeviceModelName, LooksUpTheTableAndTheSimulatorRule) {
    struct Case {
        const char* identifier;
        const char* simulated;  // SIMULATOR_MODEL_IDENTIFIER, or unset
        const char* expected;
    };
    // An identifier that the table does not list comes back unchanged, and case counts. For a
    // simulator the variable's identifier is looked up instead: arm64 with iPhone17,1 gives
    // "Simulator iPhone 16 Pro", and i386 without the variable gives "Simulator iOS".
    const Case cases[] = {
        {"iPhone15,2", nullptr, "iPhone 14 Pro"},
        {"iPad13,18", nullptr, "iPad (10th generation)"},
        {"iPod5,1", nullptr, "iPod touch (5th generation)"},
        {"iPhone3,3", nullptr, "iPhone 4"},
        {"iPhone18,4", nullptr, "iPhone Air"},
        {"iPad17,4", nullptr, "iPad Pro (13-inch) (M5)"},
        {"AudioAccessory5,1", nullptr, "HomePod mini"},
        {"iPhone99,1", nullptr, "iPhone99,1"},
        {"iphone15,2", nullptr, "iphone15,2"},
        {"", nullptr, ""},
        {"arm64", "iPhone17,1", "Simulator iPhone 16 Pro"},
        {"x86_64", "iPad16,1", "Simulator iPad mini (A17 Pro)"},
        {"i386", nullptr, "Simulator iOS"},
        // The inner lookup is the table alone, one level deep.
        {"arm64", "x86_64", "Simulator x86_64"},
        {"arm64", "Pixel 9", "Simulator Pixel 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        // The variable outlives a case: without the unset, i386 would still see iPad16,1 from the
        // case before it.
        if (c.simulated != nullptr) ::setenv("SIMULATOR_MODEL_IDENTIFIER", c.simulated, 1);
        else ::unsetenv("SIMULATOR_MODEL_IDENTIFIER");
        EXPECT_EQ(lookUpDeviceModelName(c.identifier), c.expected);
    }
}

TEST(DeviceModelName, IsReadFromThisMachineOnceAndKept) {
    ::unsetenv("SIMULATOR_MODEL_IDENTIFIER");
    const std::string& first = deviceModelName();
    EXPECT_EQ(first, lookUpDeviceModelName(services::DeviceInfo::machineIdentifier()));
    ::setenv("SIMULATOR_MODEL_IDENTIFIER", "iPhone15,2", 1);
    // The variable has changed since the first read, so a fresh lookup on an x86_64 machine would
    // now name an iPhone; the same address shows that the kept string is returned.
    EXPECT_EQ(&deviceModelName(), &first);
    EXPECT_EQ(deviceModelName(), first);
}

TEST(DeviceLanguage, CutsTheFirstPreferredLanguageToTwoCharacters) {
    struct Case {
        const char* language;  // LANGUAGE
        const char* lcAll;     // LC_ALL
        const char* lang;      // LANG
        const char* expected;
        bool fallbackLine;
    };
    // LC_ALL goes before LANG, and empty values are passed over. The cut counts characters, not
    // language codes, so "fil_PH:en_US" gives "fi". When only "C" is left, the answer is "en"
    // after a fallback line.
    const Case cases[] = {
        {"zh_CN", "", "C", "zh", false},
        {"fil_PH:en_US", "", "C", "fi", false},
        {"", "", "de_DE.UTF-8", "de", false},
        {"", "tr_TR.UTF-8", "de_DE.UTF-8", "tr", false},
        {"", "", "C", "en", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language + std::string("|") + c.lang);
        ::setenv("LC_ALL", c.lcAll, 1);
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANGUAGE", c.language, 1);
        ::setenv("LANG", c.lang, 1);
        core::testing::ConsoleCapture console;
        EXPECT_EQ(deviceLanguage(), c.expected);
        std::vector<std::string> lines;
        if (c.fallbackLine) lines.push_back("📕: Could not determine the device language.");
        lines.push_back(std::string("Your device language -> ") + c.expected);
        EXPECT_EQ(console.lines(), lines);
    }
}
