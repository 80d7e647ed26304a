#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core::text {

// Equal when both texts have the same canonical (NFC) form: case and spaces count.
bool canonicallyEqual(std::string_view a, std::string_view b);
// Whether `needle` occurs in `haystack`, comparing canonical forms.
bool canonicallyContains(std::string_view haystack, std::string_view needle);
std::string canonicalForm(std::string_view text);
// The user-perceived characters (grapheme clusters) of a UTF-8 text, in order.
std::vector<std::string> characters(std::string_view text);
bool isValidUtf8(std::string_view bytes);

}  // namespace core::text
