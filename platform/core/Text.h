#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core::text {

// Equal when both texts have the same canonical (NFC) form: case and spaces count.
bool canonicallyEqual(std::string_view a, std::string_view b);
// Whether `needle` occurs in `haystack`, comparing canonical forms; an empty needle never does.
bool canonicallyContains(std::string_view haystack, std::string_view needle);
// The NFC form; text that is not valid UTF-8 is returned unchanged.
std::string canonicalForm(std::string_view text);
// The user-perceived characters (grapheme clusters) of a UTF-8 text, in order; invalid
// bytes come out as U+FFFD.
std::vector<std::string> characters(std::string_view text);
// The user-perceived character boundary before and after `offset` in a UTF-16 text, in code
// units: 0 before the first character, the text's length after the last.
std::size_t previousCharacterBoundary(std::u16string_view text, std::size_t offset);
std::size_t nextCharacterBoundary(std::u16string_view text, std::size_t offset);
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);
// The text with every control character (U+0000 to U+001F, U+007F) written as \u{X}, so that
// a text from outside cannot start a console line of its own or drive the terminal.
std::string escapingControlCharacters(std::string_view text);

}  // namespace core::text
