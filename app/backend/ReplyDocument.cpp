#include "app/backend/ReplyDocument.h"

#include <cstdint>
#include <string>

namespace backend {

namespace {

using Json = nlohmann::json;

// The exact value of a JSON number text when it is a whole number in the signed 64-bit range,
// worked out on its digits, since a double cannot tell -2^63 from -2^63 - 1.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative) ++at;
    std::string digits;
    std::int64_t exponent = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) digits.push_back(text[at]);
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            digits.push_back(text[at]);
            --exponent;
        }
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        const bool negativeExponent = at < text.size() && text[at] == '-';
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
        std::int64_t written = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            if (written < 1'000'000) written = written * 10 + (text[at] - '0');  // far beyond any int64
        }
        exponent += negativeExponent ? -written : written;
    }
    digits.erase(0, digits.find_first_not_of('0'));
    if (digits.empty()) return 0;
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (exponent < 0 || static_cast<std::int64_t>(digits.size()) + exponent > 19) return std::nullopt;
    digits.append(static_cast<std::size_t>(exponent), '0');
    const std::uint64_t magnitude = std::stoull(digits);  // at most 19 digits: fits
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (magnitude > limit) return std::nullopt;
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// Builds the document as the library does, but hands whole numbers written with a fraction or
// an exponent (or outside the range the library keeps as integers) over as integers.
class ReplySax {
public:
    explicit ReplySax(Json& document) : builder(document, false) {}

    bool null() { return builder.null(); }
    bool boolean(bool value) { return builder.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return builder.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return builder.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const std::string& text) {
        if (auto whole = wholeNumber(text)) return builder.number_integer(*whole);
        return builder.number_float(value, text);
    }
    bool string(std::string& value) { return builder.string(value); }
    bool binary(Json::binary_t& value) { return builder.binary(value); }
    bool start_object(std::size_t size) { return builder.start_object(size); }
    bool key(std::string& value) { return builder.key(value); }
    bool end_object() { return builder.end_object(); }
    bool start_array(std::size_t size) { return builder.start_array(size); }
    bool end_array() { return builder.end_array(); }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
        return builder.parse_error(position, token, error);
    }

private:
    nlohmann::detail::json_sax_dom_parser<Json> builder;
};

}  // namespace

std::optional<Json> parseReplyDocument(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
    Json document;
    ReplySax sax(document);
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &sax, nlohmann::json::input_format_t::json, true)) {
        return std::nullopt;
    }
    if (document.is_discarded()) return std::nullopt;
    return document;
}

}  // namespace backend
