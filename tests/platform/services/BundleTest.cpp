/*
 * Checks that an information dictionary exists only where the text is a JSON object, both for the
 * one built into the program and for text given to Bundle::fromJson, and that no country code is
 * set by default.
 */
#include <gtest/gtest.h>

#include "platform/services/Bundle.h"
#include "platform/services/Storefront.h"

using services::Bundle;

TEST(Bundle, ReadsTheBuiltInInformationDictionary) {
    const auto& info = Bundle::main().infoDictionary();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->value("CFBundleIdentifier", ""), "app.keepsake.Keepsake");
    // The project version from the build: digits and dots, never the unfilled placeholder.
    const std::string version = info->value("CFBundleShortVersionString", "");
    // An empty string would pass the next check too, since find_first_not_of returns npos for it.
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
}

TEST(Bundle, HasNoDictionaryForTextThatIsNotAJsonObject) {
    struct Case {
        const char* text;
        bool hasDictionary;
    };
    // An object without keys still gives a dictionary, while an array, a bare string, empty text
    // and a cut-off object give none.
    const Case cases[] = {
        {R"({"CFBundleShortVersionString":"1.2"})", true}, {"{}", true}, {"[]", false},
        {"\"text\"", false}, {"", false}, {"{\"a\":", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Bundle::fromJson(c.text).infoDictionary().has_value(), c.hasDictionary);
    }
}

TEST(Storefront, HasNoCountryCodeByDefault) {
    EXPECT_EQ(services::Storefront::countryCode(), std::nullopt);
}
