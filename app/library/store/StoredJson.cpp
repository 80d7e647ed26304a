/*
 * Reads and writes the stores' JSON by copying whole runs of ordinary bytes instead of single
 * characters. The reader keeps one position that moves forward through the text; take, next and
 * the read methods advance it, and a false result leaves it wherever reading stopped, so the
 * reader cannot be resumed after that. Reading strings, reading keys and writing strings all rely
 * on runEnd to find the first byte that needs attention.
 */
#include "app/library/store/StoredJson.h"

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/core/Text.h"

namespace {

// Printable ASCII that a JSON string holds as it is.
bool isPlain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// The end of the run of bytes from `from` that a JSON string holds as they are: plain ASCII
// and, noted in `sawOther`, bytes of other characters, which the caller checks as UTF-8.
// Thumbnails make up most of the bytes, so plain ASCII is tested eight bytes at a time.
std::size_t runEnd(std::string_view text, std::size_t from, bool& sawOther) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    // Nonzero exactly when some byte of v is zero. A zero byte minus 1 gives 0xFF, whose high bit
    // survives the mask, while 0x63 gives 0x62 and leaves nothing.
    auto hasZeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    std::size_t end = from;
    while (true) {
        for (; end + 8 <= text.size(); end += 8) {
            std::uint64_t word;
            // memcpy allows a read from any address. Byte order does not matter, because the
            // result is only compared with zero.
            std::memcpy(&word, text.data() + end, 8);
            // The four parts catch bytes from 0x80 up, control bytes below 0x20, quotes and
            // backslashes. XOR turns a matching quote or backslash into zero, so a quote gives
            // 0x22 ^ 0x22 = 0.
            const std::uint64_t special = (word & highs) | ((word - ones * 0x20) & ~word & highs) |
                                          hasZeroByte(word ^ (ones * '"')) | hasZeroByte(word ^ (ones * '\\'));
            // The test says that the block holds such a byte, not where, so the code below
            // advances one byte and the block test is tried again from there.
            if (special != 0) break;
        }
        if (end >= text.size()) return end;
        const auto c = static_cast<unsigned char>(text[end]);
        if (c >= 0x80) {
            sawOther = true;
        } else if (!isPlain(c)) {
            return end;
        }
        ++end;
    }
}

}  // namespace

void StoredJsonReader::skipSpace() {
    while (position < text.size() &&
           (text[position] == ' ' || text[position] == '\n' || text[position] == '\r' || text[position] == '\t')) {
        ++position;
    }
}

bool StoredJsonReader::take(char expected) {
    skipSpace();
    if (position >= text.size() || text[position] != expected) return false;
    ++position;
    return true;
}

bool StoredJsonReader::next(bool first, char close, bool& more) {
    skipSpace();
    if (position >= text.size()) return false;
    if (text[position] == close) {
        ++position;
        more = false;
        return true;
    }
    more = true;
    // A comma is required before every element but the first. In a list ending in ",]" the comma
    // is taken here, and reading the element then fails on the bracket.
    return first || take(',');
}

bool StoredJsonReader::readString(std::string& value) {
    if (!take('"')) return false;
    value.clear();
    bool sawOther = false;
    while (position < text.size()) {
        const std::size_t end = runEnd(text, position, sawOther);
        value.append(text.substr(position, end - position));
        position = end;
        if (position >= text.size()) return false;
        const char c = text[position++];
        // UTF-8 is checked once over the finished string, and only if a byte from 0x80 up was
        // seen. On failure, value may hold part of the text.
        if (c == '"') return !sawOther || core::text::isValidUtf8(value);
        if (c != '\\' || position >= text.size()) return false;
        switch (text[position++]) {
            case '"': value.push_back('"'); break;
            case '\\': value.push_back('\\'); break;
            case '/': value.push_back('/'); break;
            case 'b': value.push_back('\b'); break;
            case 'f': value.push_back('\f'); break;
            case 'n': value.push_back('\n'); break;
            case 'r': value.push_back('\r'); break;
            case 't': value.push_back('\t'); break;
            default: return false;
        }
    }
    return false;
}

bool StoredJsonReader::readKey(std::string_view& key) {
    if (!take('"')) return false;
    bool sawOther = false;
    const std::size_t end = runEnd(text, position, sawOther);
    if (sawOther || end >= text.size() || text[end] != '"') return false;
    // The key is a view into the input, not a copy, so it is valid only as long as those bytes
    // are.
    key = text.substr(position, end - position);
    position = end + 1;
    return true;
}

bool StoredJsonReader::readFlag(bool& value) {
    skipSpace();
    const auto rest = text.substr(position);
    if (rest.starts_with("true")) {
        value = true;
        position += 4;
    } else if (rest.starts_with("false")) {
        value = false;
        position += 5;
    } else {
        return false;
    }
    return true;  // anything glued on ("truex") fails at the next token
}

bool StoredJsonReader::atEnd() {
    skipSpace();
    // Reading a value does not look at what follows it, so trailing text shows up only through
    // this check.
    return position == text.size();
}

void appendJsonString(std::string& out, std::string_view value) {
    bool sawOther = false;
    // The quick path needs a run that covers the whole value, so nothing in it has to be escaped.
    // A value such as a"b stops at index 1 and goes to the library, which escapes it.
    if (runEnd(value, 0, sawOther) == value.size() && (!sawOther || core::text::isValidUtf8(value))) {
        out.push_back('"');
        out.append(value);
        out.push_back('"');
    } else {
        out.append(nlohmann::json(std::string(value)).dump());
    }
}
