/*
 * Checks a URL reference against the URI grammar and hands out its parts. Url::parse runs split
 * only as a test and stores a copy of the text; the accessors run split again on that copy and
 * return their part as a new string. They dereference the result unchecked, which relies on the
 * private constructor being reached only through parse. Within split, the authority goes to
 * authorityHost, which in turn uses the IP address checks, and consistsOf tests the characters of
 * the remaining parts.
 */
#include "platform/core/Url.h"

#include <algorithm>

namespace core {

namespace {
// These tests compare ASCII ranges directly, so the result does not depend on the locale and bytes
// above 0x7F simply fail.
bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Whether every character is unreserved, a sub-delimiter, one of `extra`, or a whole
// percent escape.
bool consistsOf(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%4" at the end is refused, while "%41" passes
            // and the loop moves on behind it.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Empty text is refused, so a reference such as ":x" does not parse.
bool isScheme(std::string_view text) {
    if (text.empty() || !isAlpha(text.front())) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; });
}

bool isIPv4(std::string_view text) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        // When no dot is left, find gives npos and min turns it into the text's end, so the last
        // part takes the same path as the others.
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), isDigit)) return false;
        if (part.size() > 1 && part.front() == '0') return false;
        // The checks above leave one to three digits, so stoi can neither throw nor overflow.
        if (std::stoi(std::string(part)) > 255) return false;
        ++parts;
        if (end == text.size()) break;
        start = end + 1;
    }
    return parts == 4;
}

bool isIPv6(std::string_view text) {
    const std::size_t gap = text.find("::");
    // Searching from gap + 1 also catches ":::", where the second match overlaps the first.
    if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos) return false;
    // Counts the 16-bit groups of one side of the gap; an IPv4 tail counts as two.
    auto groups = [](std::string_view side, bool mayEndInIPv4) -> int {
        if (side.empty()) return 0;
        int count = 0;
        std::size_t start = 0;
        while (true) {
            const std::size_t end = std::min(side.find(':', start), side.size());
            const std::string_view group = side.substr(start, end - start);
            if (end == side.size() && mayEndInIPv4 && group.find('.') != std::string_view::npos) {
                return isIPv4(group) ? count + 2 : -1;
            }
            // An empty group here comes from a stray single colon, as in ":1". The -1 marks a
            // malformed side and has to be tested before the two counts are added.
            if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), isHex)) return -1;
            ++count;
            if (end == side.size()) return count;
            start = end + 1;
        }
    };
    if (gap == std::string_view::npos) return groups(text, true) == 8;
    // An IPv4 tail may only end the whole address, so the side before the gap must not contain
    // one.
    const int before = groups(text.substr(0, gap), false);
    const int after = groups(text.substr(gap + 2), true);
    return before >= 0 && after >= 0 && before + after <= 7;
}

bool isIPLiteral(std::string_view inside) {
    if (!inside.empty() && (inside.front() == 'v' || inside.front() == 'V')) {
        const std::size_t dot = inside.find('.');
        // At least one character must stand between the "v" and the dot, and at least one after
        // the dot: "v1.a" has its dot at 2 and passes, "v.a" has it at 1 and fails.
        if (dot == std::string_view::npos || dot < 2 || dot + 1 == inside.size()) return false;
        const std::string_view version = inside.substr(1, dot - 1);
        // consistsOf lets percent escapes through, which this form does not allow, hence the
        // separate test for '%'.
        return std::all_of(version.begin(), version.end(), isHex) && consistsOf(inside.substr(dot + 1), ":") &&
               inside.find('%') == std::string_view::npos;
    }
    return isIPv6(inside);
}

// authority = [ userinfo "@" ] host [ ":" port ]; gives the host, or none when malformed.
std::optional<std::string_view> authorityHost(std::string_view authority) {
    // Splitting at the first '@' is enough: a second one stays in the rest, where neither a host
    // nor a port accepts it, so "a@b@c" is refused.
    if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
        if (!consistsOf(authority.substr(0, at), ":")) return std::nullopt;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    // The brackets keep the colons of an address apart from the one before the port. The host is
    // returned without them.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos || !isIPLiteral(authority.substr(1, close - 1))) return std::nullopt;
        host = authority.substr(1, close - 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
        }
    } else {
        // Any further colon lands in the port and fails the digit test below. An empty port, as in
        // "host:", is accepted.
        if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (!consistsOf(host, "")) return std::nullopt;
    }
    if (!std::all_of(port.begin(), port.end(), isDigit)) return std::nullopt;
    return host;
}

// The parts of a URI reference, as views into its text.
struct Parts {
    std::string_view scheme, host, path;
    bool hasAuthority = false;
};

std::optional<Parts> split(std::string_view text) {
    Parts parts;
    std::string_view rest = text;
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        if (!consistsOf(rest.substr(hash + 1), ":@/?")) return std::nullopt;
        rest = rest.substr(0, hash);
    }
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        if (!consistsOf(rest.substr(question + 1), ":@/?")) return std::nullopt;
        rest = rest.substr(0, question);
    }
    // A colon before any slash ends a scheme; a relative reference's first segment has none.
    const std::size_t colon = rest.find(':');
    // Without a slash find gives npos, the largest value, so "mailto:x" still has a scheme. In
    // "a/b:c" the colon comes later and belongs to the path.
    if (colon != std::string_view::npos && colon < rest.find('/')) {
        if (!isScheme(rest.substr(0, colon))) return std::nullopt;
        parts.scheme = rest.substr(0, colon);
        rest.remove_prefix(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = std::min(rest.find('/'), rest.size());
        auto host = authorityHost(rest.substr(0, slash));
        if (!host) return std::nullopt;
        parts.host = *host;
        parts.hasAuthority = true;
        rest.remove_prefix(slash);
    }
    if (!consistsOf(rest, ":@/")) return std::nullopt;
    parts.path = rest;
    return parts;
}

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowered(x) == lowered(y); });
}
}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    // The empty reference means "this document": never a link anyone can follow.
    if (text.empty() || !split(text)) return std::nullopt;
    // The views made by split point into the caller's text, so the text itself is copied and split
    // anew when a part is asked for.
    return Url(std::string(text));
}

std::string Url::scheme() const { return std::string(split(whole)->scheme); }

std::string Url::host() const { return std::string(split(whole)->host); }

std::string Url::path() const { return std::string(split(whole)->path); }

std::string Url::pathExtension() const {
    const std::string_view path = split(whole)->path;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path counts as the
    // last component. "/a/b.tar.gz" gives "gz"; "/a/b." gives an empty extension.
    const std::string_view last = path.substr(path.rfind('/') + 1);
    const std::size_t dot = last.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(last.substr(dot + 1));
}

bool Url::isFile() const { return equalsIgnoringCase(split(whole)->scheme, "file"); }

}  // namespace core
