#pragma once

#include <string>
#include <string_view>

// A quick reader for the stores' own compact JSON: arrays, objects, strings and flags, in
// UTF-8 with the simple escapes. Anything else (numbers, null, \u escapes, control bytes,
// malformed input) makes it give up, and the caller decodes the bytes with the full
// JSON library instead, which decides what they mean and words any error. Each call returns
// false when it gives up.
class StoredJsonReader {
public:
    explicit StoredJsonReader(std::string_view bytes) : text(bytes) {}

    // Reads an array, calling element() to read each element.
    template <class Element>
    bool readArray(Element&& element) {
        if (!take('[')) return false;
        for (bool first = true, more = true;; first = false) {
            if (!next(first, ']', more)) return false;
            if (!more) return true;
            if (!element()) return false;
        }
    }
    // Reads an object, calling member(key) to read the value of each member.
    template <class Member>
    bool readObject(Member&& member) {
        if (!take('{')) return false;
        std::string_view key;
        for (bool first = true, more = true;; first = false) {
            if (!next(first, '}', more)) return false;
            if (!more) return true;
            if (!readKey(key) || !take(':') || !member(key)) return false;
        }
    }
    bool readString(std::string& value);
    bool readFlag(bool& value);
    // True when only white space is left.
    bool atEnd();

private:
    void skipSpace();
    bool take(char expected);
    // A key in plain ASCII without escapes, as the stores write them.
    bool readKey(std::string_view& key);
    // Before an element or member: true with `more` when one follows, true without it at `close`.
    bool next(bool first, char close, bool& more);

    std::string_view text;
    std::size_t position = 0;
};

// Appends `value` as a JSON string, exactly as the JSON library writes it; throws the
// library's error when `value` is not UTF-8.
void appendJsonString(std::string& out, std::string_view value);
