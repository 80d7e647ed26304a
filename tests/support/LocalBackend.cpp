/*
 * Runs the devserver as a child process and learns its address from the first line it prints. The
 * constructor forks, points the child's standard output at a pipe and blocks until that line
 * arrives, so a constructed object has an address for the URL methods to build on. A failed start
 * kills and reaps the child before throwing, since the destructor does not run for an object whose
 * constructor threw.
 */
#include "tests/support/LocalBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "platform/core/FileDescriptor.h"

namespace testsupport {

namespace {

#ifdef KEEPSAKE_DEVSERVER_PATH
constexpr const char* kDevserverPath = KEEPSAKE_DEVSERVER_PATH;
#else
constexpr const char* kDevserverPath = "";
#endif

constexpr std::string_view kAddressLine = "Keepsake devserver listening on ";
// The first start of a fresh build makes the media fixtures with ffmpeg; later starts take
// milliseconds.
constexpr auto kStartTimeout = std::chrono::seconds(120);

std::filesystem::path sharedFixturesDirectory() {
#ifdef KEEPSAKE_FIXTURES_DIR
    return KEEPSAKE_FIXTURES_DIR;
#else
    return std::filesystem::path(kDevserverPath).parent_path() / "fixtures";
#endif
}

// Reads one line from `fd` within the start time-out; empty when the pipe closed first.
std::string readLine(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    std::string line;
    while (true) {
        // Recomputed on every pass, so bytes that trickle in or interrupted calls cannot stretch
        // the total wait. A poll that times out comes back here and throws.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("the devserver printed no address within 120 s");
        pollfd polled{fd, POLLIN, 0};
        const int ready = ::poll(&polled, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        // End of file drops any partial line. The caller sees an empty string, which fails its
        // prefix test and is reported as a failed start.
        if (got <= 0) return {};
        if (byte == '\n') return line;
        line += byte;
    }
}

}  // namespace

LocalBackend::LocalBackend(std::optional<std::filesystem::path> configFile) {
    if (*kDevserverPath == '\0') throw std::runtime_error("this build has no devserver (KEEPSAKE_DEVSERVER_PATH)");
    std::vector<std::string> arguments{kDevserverPath, "--port", "0", "--fixtures",
                                       sharedFixturesDirectory().string()};
    if (configFile) {
        arguments.push_back("--config");
        arguments.push_back(configFile->string());
    }
    std::vector<char*> argv;
    // These pointers refer to the strings in the vector above, which must not change until exec.
    // Both are built before the fork because the child may not allocate.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int ends[2];
    // Both ends close on exec, but the copy dup2 makes on standard output does not inherit that
    // flag and stays open in the server.
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for the devserver");
    core::FileDescriptor reading(ends[0]);
    core::FileDescriptor writing(ends[1]);
    // Taken before the fork: if the parent dies before the child asks for its death signal, the
    // signal never comes, and the changed parent id reveals it.
    const pid_t parent = ::getpid();
    child = ::fork();
    if (child < 0) throw std::runtime_error("cannot start the devserver");
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec. The server must not outlive
        // a test process that crashes.
        ::dup2(writing.get(), STDOUT_FILENO);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // While this process held a writing end, a child that died early would give no end of file and
    // the read would last the full time-out.
    writing.reset();

    std::string line;
    try {
        line = readLine(reading.get());
    } catch (...) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        throw;
    }
    // Nothing else is read from the server, and it prints nothing after its address.
    reading.reset();
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    if (line.rfind(kAddressLine, 0) != 0) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // An exit status of 127 can mean that exec failed; -1 means a signal ended the child, such
        // as the kill above.
        throw std::runtime_error("the devserver " + std::string(kDevserverPath) +
                                 " did not start (exit status " +
                                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                                 "; see its messages above); it printed \"" + line + "\"");
    }
    address = line.substr(kAddressLine.size());
}

LocalBackend::~LocalBackend() {
    ::kill(child, SIGTERM);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::string LocalBackend::baseUrl() const { return address; }

std::string LocalBackend::url(std::string_view path) const { return address + std::string(path); }

std::string LocalBackend::apiBaseUrl() const { return address + "/api/orvel"; }

std::filesystem::path LocalBackend::fixturesDirectory() const { return sharedFixturesDirectory(); }

}  // namespace testsupport
