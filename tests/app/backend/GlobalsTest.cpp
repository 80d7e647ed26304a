/*
 * Checks the record of facts about the app and device: what each field holds when its source is
 * missing or malformed, what the shared instance holds, and how it writes the date. The first test
 * builds records from made-up facts, so its results do not depend on the machine. The other two
 * use the one shared instance and steer it through LC_ALL, which must be set before the call that
 * depends on it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>

#include "app/backend/Globals.h"
#include "platform/core/Uuid.h"

namespace {

DeviceFacts facts(std::string_view infoJson, std::optional<std::string> language,
                  std::optional<std::string> vendor) {
    // The info text goes through the bundle's own JSON reader, so malformed text reaches the
    // record the same way as a valid file.
    return DeviceFacts{"iPhone 14 Pro", "12", services::Bundle::fromJson(infoJson), std::move(language),
                       std::move(vendor), "desk", "help@example.com"};
}

// Today as "dd", "MM" and "yyyy" in the local time zone.
std::tm today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Pads a day or month to two digits: 7 gives "07" and 12 stays "12". It expects n from 0 to 99.
std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

TEST(Globals, FallsBackForEveryMissingFact) {
    const std::string vendor = core::makeUuid();
    struct Case {
        const char* info;
        std::optional<std::string> language;
        std::optional<std::string> vendor;
        std::string appVersion, languageField, deviceID;
    };
    // The version is taken only from a string under CFBundleShortVersionString: a number, null, an
    // array or unreadable text gives "", and CFBundleVersion does not replace it. A missing
    // language gives "" and a missing vendor identifier gives "device-id".
    const Case cases[] = {
        {R"({"CFBundleShortVersionString":"2.1"})", "de", vendor, "2.1", "de", vendor},
        {R"({"CFBundleVersion":"7"})", "de", vendor, "", "de", vendor},
        {R"({"CFBundleShortVersionString":2.1})", std::nullopt, std::nullopt, "", "", "device-id"},
        {R"({"CFBundleShortVersionString":null})", "", vendor, "", "", vendor},
        {"not json", "ja", std::nullopt, "", "ja", "device-id"},
        {R"(["CFBundleShortVersionString"])", "ja", vendor, "", "ja", vendor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.info);
        const Globals globals(facts(c.info, c.language, c.vendor));
        EXPECT_EQ(globals.appVersion, c.appVersion);
        EXPECT_EQ(globals.language, c.languageField);
        EXPECT_EQ(globals.deviceID, c.deviceID);
        EXPECT_EQ(globals.modelName, "iPhone 14 Pro");
        EXPECT_EQ(globals.iosVersion, "12");
        EXPECT_EQ(globals.deviceName, "desk");
        EXPECT_EQ(globals.mail, "help@example.com");
        // Until a configuration reply is stored, the record holds a default configuration.
        EXPECT_EQ(globals.conf, AppConfig{});
    }
}

TEST(Globals, SharedRecordHoldsThisInstallationsFacts) {
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    const Globals& globals = Globals::shared();
    EXPECT_EQ(&globals, &Globals::shared());
    EXPECT_FALSE(globals.appVersion.empty());
    EXPECT_EQ(globals.language, "de");
    // A UUID in text form has 36 characters: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(globals.deviceID.size(), 36u);
    EXPECT_FALSE(globals.mail.empty());
    EXPECT_FALSE(globals.iosVersion.empty());
    EXPECT_EQ(globals.conf, AppConfig{});
}

TEST(Globals, WritesTodayInTheCurrentLocale) {
    struct Case {
        const char* locale;
        std::string (*expected)(const std::tm&);
    };
    const Case cases[] = {
        {"en_US.UTF-8",
         [](const std::tm& d) {
             // tm_mon counts from 0 and tm_year from 1900, so 5 March 2025 is held as 2, 5 and 125
             // and written "03/05/2025" here, "05.03.2025" in German and "2025/03/05" in Japanese.
             return twoDigits(d.tm_mon + 1) + "/" + twoDigits(d.tm_mday) + "/" + std::to_string(d.tm_year + 1900);
         }},
        {"de_DE.UTF-8",
         [](const std::tm& d) {
             return twoDigits(d.tm_mday) + "." + twoDigits(d.tm_mon + 1) + "." + std::to_string(d.tm_year + 1900);
         }},
        {"ja_JP.UTF-8",
         [](const std::tm& d) {
             return std::to_string(d.tm_year + 1900) + "/" + twoDigits(d.tm_mon + 1) + "/" + twoDigits(d.tm_mday);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ::setenv("LC_ALL", c.locale, 1);
        const std::tm before = today();
        const std::string text = Globals::shared().todayDateString();
        const std::tm after = today();
        // Midnight may pass between the two readings.
        EXPECT_TRUE(text == c.expected(before) || text == c.expected(after)) << text;
        // The instance is shared by all three cases, so the locale has to be read on each call.
        // The length is compared instead of the text because the date may change between the
        // calls, while padded dates keep their 10 characters.
        EXPECT_EQ(Globals::shared().todayDateString().size(), text.size());
    }
}
