#include "platform/media/FFmpegRunner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <deque>
#include <thread>

#include "platform/core/Settings.h"

extern char** environ;

namespace media {

namespace {

// The failure trace keeps FFmpeg's last lines: its final error is always among them.
constexpr std::size_t kTraceLines = 20;
// FFmpeg writes its progress blocks to this descriptor ("-progress pipe:3").
constexpr int kProgressDescriptor = 3;
// Our pipe ends are moved above the descriptors the child is given, so that dup2 always
// makes a fresh, inheritable copy.
constexpr int kFirstPrivateDescriptor = 10;

struct Pipe {
    int read = -1;
    int write = -1;
};

void closeDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool makePipe(Pipe& pipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    pipe.read = ends[0];
    pipe.write = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kFirstPrivateDescriptor);
    ::close(ends[1]);
    return pipe.write >= 0;
}

// Splits a byte stream into lines at "\n" or "\r" (FFmpeg redraws some lines with "\r").
class LineSplitter {
public:
    template <typename Sink>
    void feed(std::string_view bytes, Sink&& sink) {
        for (char c : bytes) {
            if (c == '\n' || c == '\r') {
                if (!pending.empty()) sink(pending);
                pending.clear();
            } else {
                pending.push_back(c);
            }
        }
    }
    template <typename Sink>
    void finish(Sink&& sink) {
        if (!pending.empty()) sink(pending);
        pending.clear();
    }

private:
    std::string pending;
};

// Reads FFmpeg's key=value progress blocks; each "progress=" line closes a block.
class ProgressParser {
public:
    std::optional<FFmpegStatistics> line(std::string_view text) {
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        const auto key = text.substr(0, equals);
        auto value = text.substr(equals + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (key == "out_time_us") {
            long long microseconds = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), microseconds);
            // "N/A" and the negative times of the first blocks carry no progress.
            timeMicroseconds = (error == std::errc() && end == value.data() + value.size() && microseconds >= 0)
                                   ? std::optional<long long>(microseconds)
                                   : std::nullopt;
        } else if (key == "progress") {
            if (!timeMicroseconds) return std::nullopt;
            return FFmpegStatistics{static_cast<double>(*timeMicroseconds) / 1000.0};
        }
        return std::nullopt;
    }

private:
    std::optional<long long> timeMicroseconds;
};

std::string joinTrace(const std::deque<std::string>& lines) {
    std::string trace;
    for (const auto& line : lines) {
        if (!trace.empty()) trace += '\n';
        trace += line;
    }
    return trace;
}

// Reads both pipes until FFmpeg closes them, then reaps it; runs on the run's own thread.
void superviseRun(pid_t child, int errorStream, int progressStream, const FFmpegRunner::Completion& completion,
                  const FFmpegRunner::Log& log, const FFmpegRunner::Statistics& statistics) {
    LineSplitter errorLines;
    LineSplitter progressLines;
    ProgressParser progress;
    std::deque<std::string> lastLines;
    const auto onErrorLine = [&](const std::string& line) {
        lastLines.push_back(line);
        if (lastLines.size() > kTraceLines) lastLines.pop_front();
        if (log) log(line);
    };
    const auto onProgressLine = [&](const std::string& line) {
        if (auto report = progress.line(line); report && statistics) statistics(*report);
    };

    pollfd descriptors[2] = {{errorStream, POLLIN, 0}, {progressStream, POLLIN, 0}};
    char buffer[16 * 1024];
    int open = 2;
    while (open > 0) {
        if (::poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (descriptors[i].fd < 0 || descriptors[i].revents == 0) continue;
            const ssize_t count = ::read(descriptors[i].fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                descriptors[i].fd = -1;
                --open;
                continue;
            }
            const std::string_view bytes(buffer, static_cast<std::size_t>(count));
            if (i == 0) {
                errorLines.feed(bytes, onErrorLine);
            } else {
                progressLines.feed(bytes, onProgressLine);
            }
        }
    }
    errorLines.finish(onErrorLine);
    progressLines.finish(onProgressLine);
    ::close(errorStream);
    ::close(progressStream);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    FFmpegOutcome outcome;
    if (WIFEXITED(status)) {
        outcome.returnCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.returnCode = 128 + WTERMSIG(status);
        lastLines.push_back("ffmpeg was stopped by signal " + std::to_string(WTERMSIG(status)) + ".");
    }
    if (!outcome.isSuccess() && !lastLines.empty()) outcome.failureTrace = joinTrace(lastLines);
    completion(outcome);
}

}  // namespace

std::vector<std::string> FFmpegRunner::splitArguments(std::string_view command) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    char quote = 0;
    for (char c : command) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                current.push_back(c);
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            inArgument = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inArgument) arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

void FFmpegRunner::executeAsync(std::string_view command, Completion completion, Log log, Statistics statistics) {
    executeAsync(splitArguments(command), std::move(completion), std::move(log), std::move(statistics));
}

void FFmpegRunner::executeAsync(std::vector<std::string> arguments, Completion completion, Log log,
                                Statistics statistics) {
    const std::string program = core::Settings::shared().text("ffmpegPath", "ffmpeg");
    std::vector<std::string> argv = {program, "-hide_banner", "-nostdin", "-nostats", "-progress",
                                     "pipe:" + std::to_string(kProgressDescriptor)};
    argv.insert(argv.end(), std::make_move_iterator(arguments.begin()), std::make_move_iterator(arguments.end()));
    std::vector<char*> pointers;
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    const auto failToStart = [&](int error) {
        FFmpegOutcome outcome;
        outcome.failureTrace = "Could not start " + program + ": " + ::strerror(error) + ".";
        std::thread([completion = std::move(completion), outcome] { completion(outcome); }).detach();
    };

    Pipe errorPipe;
    Pipe progressPipe;
    if (!makePipe(errorPipe) || !makePipe(progressPipe)) {
        const int error = errno;
        closeDescriptor(errorPipe.read), closeDescriptor(errorPipe.write);
        closeDescriptor(progressPipe.read), closeDescriptor(progressPipe.write);
        failToStart(error);
        return;
    }

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, errorPipe.write, STDERR_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, progressPipe.write, kProgressDescriptor);
    // The child starts with default signal handling, whatever the application has set.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::sigaddset(&defaults, SIGINT);
    ::sigaddset(&defaults, SIGTERM);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t noMask;
    ::sigemptyset(&noMask);
    ::posix_spawnattr_setsigmask(&attributes, &noMask);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, program.c_str(), &actions, &attributes, pointers.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    closeDescriptor(errorPipe.write);
    closeDescriptor(progressPipe.write);
    if (spawned != 0) {
        closeDescriptor(errorPipe.read);
        closeDescriptor(progressPipe.read);
        failToStart(spawned);
        return;
    }

    std::thread([child, errorStream = errorPipe.read, progressStream = progressPipe.read,
                 completion = std::move(completion), log = std::move(log), statistics = std::move(statistics)] {
        superviseRun(child, errorStream, progressStream, completion, log, statistics);
    }).detach();
}

}  // namespace media
