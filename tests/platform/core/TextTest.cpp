#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Text.h"

using namespace core::text;

namespace {
const char* const kComposed = "caf\u00e9";      // é as one code point
const char* const kDecomposed = "cafe\u0301";   // e + combining acute accent
}  // namespace

TEST(Text, CanonicalEqualityIgnoresOnlyHowLettersAreComposed) {
    struct Case {
        std::string a, b;
        bool equal;
    };
    const Case cases[] = {
        {kComposed, kDecomposed, true},
        {"Caf\u00e9 Noir", "Cafe\u0301 Noir", true},
        {"caf\u00e9", "CAF\u00c9", false},        // case counts
        {"cafe", kComposed, false},
        {"Café", "Café ", false},                 // nothing is trimmed
        {"a b", "a  b", false},
        {"\ufb01le", "file", false},              // ﬁ is only compatibility-equal to fi
        {"\u212b", "\u00c5", true},                // ANGSTROM SIGN is canonically Å
        {"", "", true},
        {"\xff", "\xfe", false},                  // invalid bytes are not all one replacement character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " | " + c.b);
        EXPECT_EQ(canonicallyEqual(c.a, c.b), c.equal);
        EXPECT_EQ(canonicallyEqual(c.b, c.a), c.equal);
    }
    EXPECT_EQ(canonicalForm(kDecomposed), kComposed);
}

TEST(Text, CanonicalContainmentFindsEitherComposition) {
    struct Case {
        std::string haystack, needle;
        bool found;
    };
    const Case cases[] = {
        {std::string("I love ") + kDecomposed + "s", kComposed, true},
        {std::string("I love ") + kComposed + "s", kDecomposed, true},
        {"https://facebook.com/share/p/1", "facebook", true},
        {"https://facebook.com/share/p/1", "Facebook", false},
        {"https://m.facebook.com", "", false},   // an empty keyword never matches
        {"", "fb", false},
        {kDecomposed, "cafe", false},            // the last letter is é, not e
        {"\ufb01le", "fi", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.haystack + " | " + c.needle);
        EXPECT_EQ(canonicallyContains(c.haystack, c.needle), c.found);
    }
}

TEST(Text, CharactersAreWhatTheUserSees) {
    struct Case {
        std::string text;
        std::vector<std::string> characters;
    };
    const Case cases[] = {
        {"\U0001F1F9\U0001F1F7!", {"\U0001F1F9\U0001F1F7", "!"}},           // a flag is two regional indicators
        {kDecomposed, {"c", "a", "f", "e\u0301"}},
        {"a\u0323\u0302b", {"a\u0323\u0302", "b"}},                          // several combining marks
        {"\U0001F469\u200D\U0001F4BB x", {"\U0001F469\u200D\U0001F4BB", " ", "x"}},  // a joined emoji
        {"\r\n", {"\r\n"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(characters(c.text), c.characters);
    }
}

TEST(Text, CharacterBoundariesAroundAUtf16Offset) {
    // "a", a flag (4 units), a family (8 units), a combining accent (2 units).
    const std::u16string text = u"a\U0001F1F9\U0001F1F7\U0001F468\u200D\U0001F469\u200D\U0001F467e\u0301";
    struct Case {
        std::size_t offset, previous, next;
    };
    const Case cases[] = {
        {0, 0, 1}, {1, 0, 5}, {3, 1, 5}, {5, 1, 13}, {9, 5, 13}, {13, 5, 15}, {14, 13, 15}, {15, 13, 15}, {99, 13, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(previousCharacterBoundary(text, c.offset), c.previous);
        EXPECT_EQ(nextCharacterBoundary(text, c.offset), c.next);
    }
    EXPECT_EQ(previousCharacterBoundary(u"", 0), 0u);
    EXPECT_EQ(nextCharacterBoundary(u"", 0), 0u);
}

TEST(Text, Utf8ValidityIsStrict) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain ASCII", true},
        {"\u00e9\u20ac\U0001F600\U0010FFFF", true},
        {std::string("nul\0inside", 10), true},
        {"\xc0\xaf", false},               // overlong '/'
        {"\xe0\x80\xaf", false},           // overlong, three bytes
        {"\xf0\x80\x80\xaf", false},       // overlong, four bytes
        {"\xed\xa0\x80", false},           // a surrogate
        {"\xf4\x90\x80\x80", false},       // above U+10FFFF
        {"\xe2\x82", false},               // cut short
        {"\x80", false},                   // a lone continuation byte
        {"\xe2\x28\xa1", false},           // a bad continuation byte
        {"\xff\xfe\xfd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
    }
}
