#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace core::testing {

// Records every message Qt itself prints (qWarning and the like, from any thread) while it
// exists; the messages still reach the previous handler. One at a time.
class QtMessageCapture {
public:
    QtMessageCapture();
    ~QtMessageCapture();
    QtMessageCapture(const QtMessageCapture&) = delete;
    QtMessageCapture& operator=(const QtMessageCapture&) = delete;

    std::vector<std::string> messages() const;

private:
    mutable std::mutex mutex;
    std::vector<std::string> recorded;
};

}  // namespace core::testing
