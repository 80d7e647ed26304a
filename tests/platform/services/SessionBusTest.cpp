/*
 * Checks where the session bus address comes from: the given environment variable first, then a
 * socket named bus in the runtime folder, else nowhere. A listening socket and a plain file of the
 * same name are set up in the test's home. Each case sets or unsets both variables before asking,
 * so address() has to read the environment afresh on each call.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/Paths.h"
#include "platform/services/SessionBus.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using services::SessionBus;

namespace {

// A listening unix socket at `path`, as a session's bus socket is.
int listenAt(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed and the copy stops one byte short of its end, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 1) != 0) return -1;
    return fd;
}

// An absent value removes the variable, so that a case does not inherit what the previous one or
// the shell had set.
void setOrUnset(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

}  // namespace

TEST(SessionBus, UsesTheGivenAddressElseTheRuntimeSocketElseNone) {
    // The spaces are there to test escaping: in the address, "run with bus" has to become
    // "run%20with%20bus".
    const fs::path withBus = core::Paths::home() / "run with bus";
    const fs::path withFile = core::Paths::home() / "run-file";
    fs::create_directories(withBus);
    testsupport::writeFile(withFile / "bus", "not a socket");
    const int fd = listenAt(withBus / "bus");
    ASSERT_GE(fd, 0);

    struct Case {
        const char* name;
        std::optional<std::string> given, runtime;
        std::string address;
    };
    const Case cases[] = {
        {"given address", "unix:path=/run/user/7/bus", withBus.string(), "unix:path=/run/user/7/bus"},
        {"empty address, runtime socket", "", withBus.string(),
         "unix:path=" + (core::Paths::home() / "run%20with%20bus" / "bus").string()},
        {"no address, runtime socket", {}, withBus.string(),
         "unix:path=" + (core::Paths::home() / "run%20with%20bus" / "bus").string()},
        {"no address, a file named bus", {}, withFile.string(), ""},
        {"no address, no runtime folder", {}, {}, ""},
        {"no address, relative runtime folder", {}, "run", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setOrUnset("DBUS_SESSION_BUS_ADDRESS", c.given);
        setOrUnset("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(SessionBus::address(), c.address);
        // Connections are tried only where there is no address: the socket above listens, but
        // nothing behind it would answer a D-Bus handshake.
        if (c.address.empty()) {
            EXPECT_FALSE(SessionBus::connection().has_value());
        }
    }
    ::close(fd);
}
