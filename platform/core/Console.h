#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace core {

// The console: one line per call on standard output, whole even when several threads print.
class Console {
public:
    // A longer line (a reply body, a decoder's error quoting its input) is cut to this many
    // bytes, on a character boundary, and says how long it was.
    static constexpr std::size_t kMaxLineBytes = 4096;

    static void print(std::string_view line);

    using Listener = std::function<void(std::string_view line)>;
    // Registers a listener that sees every printed line; returns its handle for removal.
    static int addListener(Listener listener);
    static void removeListener(int handle);
};

}  // namespace core
