/*
 * Runs a program with its standard streams on in-memory files or /dev/null, waits for it under a
 * time limit and a stop token, and collects its exit code and output. run prepares the streams,
 * environment and arguments, spawns the child, waits through waitFor and reaps with exitCodeOf.
 * Captured output is read back only after the wait, when the child has ended.
 */
#include "platform/services/ChildProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/core/FileDescriptor.h"
#include "platform/services/SessionBus.h"

extern char** environ;

namespace services {

namespace {

using core::FileDescriptor;

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

std::string readAll(int descriptor) {
    std::string bytes;
    char buffer[16 * 1024];
    ssize_t count;
    // The child shares this file's offset and moves it as it writes, so reading goes by explicit
    // position: after 16384 bytes the next pread starts at 16384. An error other than an
    // interruption ends the loop and keeps what was read so far.
    while ((count = ::pread(descriptor, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) != 0) {
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

// The child's streams are files, not pipes: a program left running needs no reader and
// never blocks on one, and its input is all there from the start.
FileDescriptor memoryFile(const char* name, std::string_view contents = {}) {
    FileDescriptor file(::memfd_create(name, MFD_CLOEXEC));
    // Writing leaves the offset at the end and the child inherits it: without the rewind it would
    // find its input already used up.
    if (file && (!writeAll(file.get(), contents) || ::lseek(file.get(), 0, SEEK_SET) != 0)) file.reset();
    return file;
}

FileDescriptor nullDevice(int flags) { return FileDescriptor(::open("/dev/null", flags | O_CLOEXEC)); }

// This process's environment with `overrides` in place of same-named variables.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        // Names are compared whole, up to the first '=', so overriding PATH leaves PATH_INFO
        // alone.
        const auto name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const auto& [overridden, value] : overrides) replaced = replaced || overridden == name;
        if (!replaced) variables.emplace_back(variable);
    }
    for (const auto& [name, value] : overrides) variables.push_back(name + "=" + value);
    return variables;
}

// The pointers lead into the strings' own storage, so `texts` must stay alive and unchanged until
// the spawn; the closing null is the end mark that argv and environment arrays need.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The program starts with the signals it would get from a shell, whatever this process
// blocks or ignores.
struct SpawnSettings {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSettings(int input, int output, int errorOutput) {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, errorOutput, STDERR_FILENO);
        ::posix_spawnattr_init(&attributes);
        sigset_t none, defaults;
        ::sigemptyset(&none);
        ::sigemptyset(&defaults);
        // An ignored signal stays ignored across exec, so these are reset to their default action
        // by name; blocked ones are covered by the empty mask.
        for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) ::sigaddset(&defaults, signal);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// Blocks until the child ends, and reaps it. A program that exits with 3 gives 3; one ended by a
// signal gives -1.
int exitCodeOf(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

enum class Ending { exited, timedOut, stopped };

// Waits until the child ends, the time is up or the stop is asked for.
Ending waitFor(pid_t child, int timeoutMilliseconds, const std::stop_token& stop) {
    const FileDescriptor exited(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    const FileDescriptor woken(::eventfd(0, EFD_CLOEXEC));
    if (!exited || !woken) return Ending::exited;  // then only reaping can tell
    // If the stop was already requested, this runs at once. Being declared after `woken`, the
    // callback is destroyed first, and that waits for a call under way, so it cannot write to a
    // closed descriptor.
    const std::stop_callback onStop(stop, [&woken] {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto ignored = ::write(woken.get(), &one, sizeof one);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    pollfd events[2] = {{exited.get(), POLLIN, 0}, {woken.get(), POLLIN, 0}};
    while (true) {
        if (stop.stop_requested()) return Ending::stopped;
        int wait = -1;
        if (timeoutMilliseconds >= 0) {
            // Worked out anew on each turn, so an interrupted poll does not restart the full time:
            // of 1500 ms with 600.4 gone, 899.6 are left, rounded up to 900. Rounding down could
            // report a time-out before the deadline. A negative time-out keeps -1, which makes
            // poll wait without limit.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        const int ready = ::poll(events, 2, wait);
        if (ready < 0 && errno == EINTR) continue;
        // The child's end is tested first, so it wins over a stop seen by the same poll; a wake-up
        // alone goes round to the stop test above.
        if (ready < 0 || events[0].revents != 0) return Ending::exited;
        if (ready == 0) return Ending::timedOut;
    }
}

}  // namespace

ChildProcess::Outcome ChildProcess::run(const std::string& program, const std::vector<std::string>& arguments,
                                        const Options& options) {
    Outcome outcome;
    const FileDescriptor input =
        options.input.empty() ? nullDevice(O_RDONLY) : memoryFile("child-input", options.input);
    const FileDescriptor output = options.captureOutput ? memoryFile("child-output") : nullDevice(O_WRONLY);
    const FileDescriptor errorOutput = options.captureOutput ? memoryFile("child-errors") : nullDevice(O_WRONLY);
    if (!input || !output || !errorOutput) return outcome;

    auto environment = options.environment;
    // Without a session bus, libdbus in a child (xdg-mime asks dbus-send which desktop runs)
    // would autolaunch one that outlives us; an address no transport accepts fails at once.
    if (SessionBus::address().empty()) environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    auto variables = environmentWith(environment);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto argvPointers = pointersTo(argv);
    const auto environmentPointers = pointersTo(variables);

    const SpawnSettings settings(input.get(), output.get(), errorOutput.get());
    pid_t child = -1;
    if (::posix_spawnp(&child, program.c_str(), &settings.actions, &settings.attributes, argvPointers.data(),
                       environmentPointers.data()) != 0)
        return outcome;
    outcome.started = true;

    switch (waitFor(child, options.timeoutMilliseconds, options.stop)) {
        case Ending::exited:
            outcome.exitCode = exitCodeOf(child);
            break;
        case Ending::stopped:
            outcome.stopped = true;
            // Never reaped here: the system does once this process has ended.
            if (options.leaveRunningOnStop) return outcome;
            ::kill(child, SIGKILL);
            // Called for the reaping, not the code: it leaves no zombie, and the child is gone
            // before its output is read below.
            exitCodeOf(child);
            break;
        case Ending::timedOut:
            outcome.timedOut = true;
            ::kill(child, SIGKILL);
            exitCodeOf(child);
            break;
    }
    if (options.captureOutput) {
        // Reached after a kill too, so a program that timed out still yields what it had written.
        outcome.output = readAll(output.get());
        outcome.errorOutput = readAll(errorOutput.get());
    }
    return outcome;
}

}  // namespace services
