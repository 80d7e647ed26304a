/*
 * Renders a backend failure as text for display or logging, quoting the reply body so that line
 * breaks and control characters in it stay visible on a single line.
 */
#include "app/backend/NetworkError.h"

#include <cstdio>

namespace {

std::string quoted(const std::string& text) {
    std::string out;
    // Room for the text and its two quotes; each escape makes the string longer than this first
    // estimate.
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                // Where char is signed, bytes from 0x80 up are negative and would pass the
                // comparison with 0x20. The cast keeps the bytes of multi-byte UTF-8 characters
                // out of this branch, so they are copied unchanged.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    char escaped[12];
                    std::snprintf(escaped, sizeof escaped, "\\u{%X}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string NetworkError::description() const {
    switch (kind) {
        case Case::serverError: return "serverError(" + quoted(text) + ")";
        case Case::unknown: break;
    }
    return "unknown";
}
