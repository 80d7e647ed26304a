/*
 * Compares, searches, splits and escapes UTF-8 text, and finds character boundaries in UTF-16
 * text, with ICU supplying normalization and character breaking. Comparison and search both go
 * through canonicalForm, which leaves ASCII alone, uses isValidUtf8 to keep malformed bytes away
 * from ICU, and otherwise converts to UTF-16, normalizes and converts back. Splitting and the two
 * boundary functions share characterBreaks. When ICU cannot supply its data, the functions fall
 * back to simpler results instead of reporting an error.
 */
#include "platform/core/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace core::text {

namespace {

// The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and pass
// as ASCII.
bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}
// ICU owns the shared instance, so callers must not delete it. Null means its data could not be
// loaded.
const icu::Normalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    return U_FAILURE(status) ? nullptr : normalizer;
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string bytes;
    text.toUTF8String(bytes);
    return bytes;
}

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Continuation bytes have the top bits 10, so they run from 0x80 to 0xBF.
bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The iterator refers to the string it is given and does not copy it, so the caller must keep
// `text` alive and unchanged while iterating. The root locale keeps the boundaries independent of
// the user's language.
std::unique_ptr<icu::BreakIterator> characterBreaks(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return nullptr;
    breaks->setText(text);
    return breaks;
}

// A read-only alias of the UTF-16 text, no copy.
icu::UnicodeString aliasOf(std::u16string_view text) {
    return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}
}  // namespace

// Invalid UTF-8 is kept byte for byte: decoding it would turn different bytes into the
// same replacement character and make them compare equal.
std::string canonicalForm(std::string_view text) {
    if (isAscii(text)) return std::string(text);  // ASCII is its own canonical form
    const icu::Normalizer2* normalizer = nfc();
    if (normalizer == nullptr || !isValidUtf8(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = normalizer->normalize(fromUtf8(text), status);
    return U_FAILURE(status) ? std::string(text) : toUtf8(normalized);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Both must be ASCII to stop here: the Kelvin sign U+212A normalizes to a plain K, so an ASCII
    // text can equal one that is not.
    if (isAscii(a) && isAscii(b)) return false;
    return canonicalForm(a) == canonicalForm(b);
}

bool canonicallyContains(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return false;
    // The search runs on normalized bytes: "e" is not found in "e" followed by U+0301, because
    // that pair composes to the single code point U+00E9 first.
    return canonicalForm(haystack).find(canonicalForm(needle)) != std::string::npos;
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> result;
    const icu::UnicodeString whole = fromUtf8(text);
    const auto breaks = characterBreaks(whole);
    // An empty list therefore means either empty text or no iterator.
    if (!breaks) return result;
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        result.push_back(toUtf8(whole.tempSubStringBetween(start, end)));
    }
    return result;
}

std::size_t previousCharacterBoundary(std::u16string_view text, std::size_t offset) {
    if (offset == 0) return 0;
    // An offset beyond the end counts as the end.
    offset = std::min(offset, text.size());
    const icu::UnicodeString whole = aliasOf(text);
    const auto breaks = characterBreaks(whole);
    if (!breaks) return offset - 1;
    // preceding() looks strictly before the offset: in "a" plus an emoji of two code units, offset
    // 3 gives 1, and offset 1 gives 0.
    const int32_t boundary = breaks->preceding(static_cast<int32_t>(offset));
    return boundary == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(boundary);
}

std::size_t nextCharacterBoundary(std::u16string_view text, std::size_t offset) {
    if (offset >= text.size()) return text.size();
    const icu::UnicodeString whole = aliasOf(text);
    const auto breaks = characterBreaks(whole);
    if (!breaks) return offset + 1;
    // following() looks strictly after the offset: in "a" plus an emoji of two code units, offset
    // 1 gives 3, never the middle of the pair.
    const int32_t boundary = breaks->following(static_cast<int32_t>(offset));
    return boundary == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(boundary);
}

std::string escapingControlCharacters(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass through, so multi-byte UTF-8 sequences stay whole. Backslashes
        // pass too, so the result is meant for reading, not for decoding back.
        if (byte >= 0x20 && byte != 0x7F) {
            out.push_back(c);
            continue;
        }
        out.append("\\u{");
        if (byte >= 0x10) out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
        out.push_back('}');
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        // Leads 0xC0 and 0xC1 could only begin overlong forms, so they are refused below together
        // with stray continuation bytes and leads above 0xF4.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // The length test comes first, so that a sequence cut off at the end is refused before
        // p[1] is read. For E2 82 AC the length is 3, 82 lies within 80 to BF, and the loop then
        // checks AC.
        if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (!continuation(p[i])) return false;
        }
        p += length;
    }
    return true;
}

}  // namespace core::text
