#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace core::testing {

// Records every console line printed while it exists.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::vector<std::string> lines() const;
    // Whether some line begins with `prefix`.
    bool hasLineStartingWith(std::string_view prefix) const;
    // Whether some line is exactly `line`.
    bool hasLine(std::string_view line) const;
    void clear();

private:
    mutable std::mutex mutex;
    std::vector<std::string> recorded;
    int handle;
};

}  // namespace core::testing
