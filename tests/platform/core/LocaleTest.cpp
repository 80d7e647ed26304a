/*
 * Runs tables of settings through Locale and compares identifiers, language and region codes,
 * preferred languages and formatted dates with what each row expects. The process environment is
 * the shared state: a row in the first two tests sets or unsets every variable that its table
 * lists, so that nothing from the row before shows through. The date test names its locales
 * directly and fixes the time zone instead.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Locale.h"

using core::Locale;

namespace {
// A null value unsets the variable and "" sets it to empty; the tables use both, since an empty
// variable has to count as unset.
void setOrUnset(const char* name, const char* value) {
    if (value != nullptr) ::setenv(name, value, 1);
    else ::unsetenv(name);
}
}  // namespace

// LC_ALL goes before LC_TIME and LC_TIME before LANG. In the row with two empty values
// "en_GB.utf8" is therefore used, and loses its encoding to become en_GB; in the POSIX row LC_ALL
// decides although LANG names de_DE.
TEST(Locale, CurrentComesFromTheFirstSetVariable) {
    struct Case {
        const char *lcAll, *lcTime, *lang;
        std::string identifier;
        std::optional<std::string> language, region;
    };
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE", "de", "DE"},
        {nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", "ja_JP", "ja", "JP"},
        {"tr_TR.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", "tr_TR", "tr", "TR"},
        {"", "", "en_GB.utf8", "en_GB", "en", "GB"},
        {nullptr, nullptr, "ca_ES@valencia", "ca_ES", "ca", "ES"},
        {nullptr, nullptr, "fr", "fr", "fr", std::nullopt},
        {nullptr, nullptr, "C", "en_US_POSIX", "en", "US"},
        {nullptr, nullptr, "C.UTF-8", "en_US_POSIX", "en", "US"},
        {"POSIX", nullptr, "de_DE", "en_US_POSIX", "en", "US"},
        {nullptr, nullptr, nullptr, "en_US_POSIX", "en", "US"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        setOrUnset("LC_ALL", c.lcAll);
        setOrUnset("LC_TIME", c.lcTime);
        setOrUnset("LANG", c.lang);
        const Locale locale = Locale::current();
        EXPECT_EQ(locale.identifier(), c.identifier);
        EXPECT_EQ(locale.languageCode(), c.language);
        EXPECT_EQ(locale.regionCode(), c.region);
    }
    EXPECT_FALSE(Locale("").languageCode().has_value());
    EXPECT_FALSE(Locale("").regionCode().has_value());
}

// LANGUAGE is a list, and its empty, C and POSIX entries drop out: "C:fil_PH::POSIX" leaves only
// fil-PH. Without it a single variable decides, so the result has at most one language.
TEST(Locale, PreferredLanguagesAreBcp47FromLanguageThenLcAllLcMessagesAndLang) {
    struct Case {
        const char *language, *lcAll, *lcMessages, *lang;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"de_DE:en_US:fr", "es_ES", nullptr, "ja_JP.UTF-8", {"de-DE", "en-US", "fr"}},
        {nullptr, nullptr, nullptr, "zh_Hans_CN.UTF-8", {"zh-Hans-CN"}},
        {"", nullptr, nullptr, "pt_BR.UTF-8", {"pt-BR"}},
        {"C:fil_PH::POSIX", nullptr, nullptr, nullptr, {"fil-PH"}},
        {nullptr, nullptr, nullptr, "C.UTF-8", {}},
        {nullptr, nullptr, nullptr, nullptr, {}},
        {nullptr, "tr_TR.UTF-8", "es_ES.UTF-8", "en_US.UTF-8", {"tr-TR"}},
        {"", "", "es_ES.UTF-8", "en_US.UTF-8", {"es-ES"}},
        {nullptr, nullptr, "ko_KR", "en_US.UTF-8", {"ko-KR"}},
        {nullptr, "C", "es_ES", "en_US.UTF-8", {}},  // the first one set decides, also when it is C
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language ? c.language : "(unset)") + " " + (c.lcAll ? c.lcAll : "(unset)"));
        setOrUnset("LANGUAGE", c.language);
        setOrUnset("LC_ALL", c.lcAll);
        setOrUnset("LC_MESSAGES", c.lcMessages);
        setOrUnset("LANG", c.lang);
        EXPECT_EQ(Locale::preferredLanguages(), c.expected);
    }
}

// The skeleton says which fields to show; the locale decides their order and marks. Day 7 and
// month 3 differ, so a swapped order is visible: 03/07/2024 for en_US, 07/03/2024 for en_GB.
TEST(Locale, FormatsADateFromASkeletonInTheLocalesOrder) {
    ::setenv("TZ", "UTC", 1);
    // 7 March 2024 at noon UTC: the same day in every time zone within twelve hours of UTC.
    const std::chrono::system_clock::time_point date{std::chrono::seconds{1709812800}};
    struct Case {
        const char* locale;
        std::string text;
    };
    const Case cases[] = {
        {"en_US", "03/07/2024"},
        {"de_DE", "07.03.2024"},
        {"ja_JP", "2024/03/07"},
        {"en_GB", "07/03/2024"},
        {"tr_TR", "07.03.2024"},
        {"ko_KR", "2024. 03. 07."},
        {"en_US_POSIX", "03/07/2024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(core::formatDate(date, "yyyyMMdd", Locale(c.locale)), c.text);
    }
}
