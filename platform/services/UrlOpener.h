#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace services {

// Opens URLs with the desktop's opener and asks the desktop whether a URL's scheme has a
// handler. Both use the XDG folders of core::Paths, so a private home brings its own handlers.
class UrlOpener {
public:
    using Completion = std::function<void(bool success)>;

    // The opener program is the setting "urlOpenerProgram" (default "xdg-open").
    static const UrlOpener& shared();

    // Runs the opener with the URL as its one argument on a thread of its own; returns at once.
    // `completion` (optional) runs on the main queue, with success exactly when the opener
    // exited with 0. A text that is not an absolute URL fails without running anything. A quit
    // does not wait for the opener, which then runs on by itself and completes nothing.
    void open(const std::string& url, Completion completion = {}) const;

    // Whether the desktop names an installed handler for the URL's scheme: the desktop id that
    // `xdg-mime query default x-scheme-handler/SCHEME` prints must be a desktop file in an XDG
    // applications folder. Blocks for the query (about 50 ms with a handler, 100 ms without;
    // at most kQueryTimeoutMilliseconds); callable from any thread. `stop` ends the query at
    // once with false.
    bool canOpen(const std::string& url, std::stop_token stop = {}) const;

    static constexpr int kQueryTimeoutMilliseconds = 1000;

private:
    explicit UrlOpener(std::string program);
    std::string program;
};

}  // namespace services
