#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace core {

// An absolute or relative URL reference that parses under RFC 3986 (no spaces or other
// characters a URL cannot hold, no broken percent escapes, no malformed authority; not empty).
// The accessors give the parts as written, without decoding.
class Url {
public:
    static std::optional<Url> parse(std::string_view text);

    const std::string& text() const { return whole; }
    std::string scheme() const;
    std::string host() const;
    std::string path() const;
    // The last path component's extension without the dot, or empty.
    std::string pathExtension() const;
    bool isFile() const;

private:
    explicit Url(std::string text) : whole(std::move(text)) {}
    std::string whole;
};

}  // namespace core
