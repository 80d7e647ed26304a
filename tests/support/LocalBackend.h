#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// The project's devserver in a child process on a free loopback port, for the lifetime of
// the object. Media fixtures live in one folder shared by every test process of the build,
// so only the first start of a fresh build pays for making them.
class LocalBackend {
public:
    // Starts the devserver answering the configuration in `configFile` (default: the
    // devserver's sample configuration) and waits for its address; throws std::runtime_error
    // when it does not come up.
    explicit LocalBackend(std::optional<std::filesystem::path> configFile = {});
    // Stops the devserver (SIGTERM) and waits for it.
    ~LocalBackend();
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    // "http://127.0.0.1:PORT"
    std::string baseUrl() const;
    // baseUrl() followed by `path`.
    std::string url(std::string_view path) const;
    // baseUrl() followed by "/api/orvel", what the app's backendBaseURL setting names.
    std::string apiBaseUrl() const;
    std::filesystem::path fixturesDirectory() const;

private:
    pid_t child = -1;
    std::string address;
};

}  // namespace testsupport
