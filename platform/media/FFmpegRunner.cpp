#include "platform/media/FFmpegRunner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/core/FileDescriptor.h"
#include "platform/core/Settings.h"
#include "platform/core/WorkerThreads.h"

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
    core::FileDescriptor read;
    core::FileDescriptor write;
};

// Both ends close on exec; the write end sits above the descriptors the child is given,
// so that dup2 always makes a fresh, inheritable copy.
std::optional<Pipe> makePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    Pipe pipe{core::FileDescriptor(ends[0]), core::FileDescriptor(ends[1])};
    if (pipe.write.get() < kFirstPrivateDescriptor) {
        core::FileDescriptor moved(::fcntl(pipe.write.get(), F_DUPFD_CLOEXEC, kFirstPrivateDescriptor));
        if (!moved) return std::nullopt;
        pipe.write = std::move(moved);
    }
    return pipe;
}

// The program's path, found in PATH as execvp would, before the fork: the child may only
// make calls that are safe after forking a threaded process.
std::optional<std::string> resolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = ::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        folders.remove_prefix(colon + 1);
    }
}

// One child and what may end it early; the run's thread and the shutdown share it.
struct ChildState {
    std::mutex mutex;
    pid_t pid = -1;
    bool reaped = false;
    bool cancelled = false;

    void cancel() {
        std::lock_guard lock(mutex);
        cancelled = true;
        // Only a child not yet reaped: its number could already belong to another process.
        if (pid > 0 && !reaped) ::kill(pid, SIGKILL);
    }
};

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

// In the child between fork and exec: only async-signal-safe calls. The child dies with
// the thread that started it (which lives exactly as long as the run is watched), and
// gives up at once when that parent is already gone.
[[noreturn]] void execChild(pid_t parent, const char* path, char* const* argv, int input, int output, int errorStream,
                            int progressStream, int execStatus) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(errorStream, STDERR_FILENO) < 0 ||
        ::dup2(progressStream, kProgressDescriptor) < 0) {
        const int error = errno;
        [[maybe_unused]] auto ignored = ::write(execStatus, &error, sizeof error);
        ::_exit(127);
    }
    ::execve(path, argv, environ);
    const int error = errno;
    [[maybe_unused]] auto ignored = ::write(execStatus, &error, sizeof error);
    ::_exit(127);
}

// Starts FFmpeg; returns 0, or the errno that kept it from starting.
int spawn(ChildState& child, const std::string& path, std::vector<std::string>& argv, Pipe& errorPipe,
          Pipe& progressPipe) {
    std::vector<char*> pointers;
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const core::FileDescriptor input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const core::FileDescriptor output(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    auto execStatus = makePipe();
    if (!input || !output || !execStatus) return errno;

    const pid_t parent = ::getpid();
    {
        std::lock_guard lock(child.mutex);
        if (child.cancelled) return ECANCELED;
        child.pid = ::fork();
        if (child.pid == 0)
            execChild(parent, path.c_str(), pointers.data(), input.get(), output.get(), errorPipe.write.get(),
                      progressPipe.write.get(), execStatus->write.get());
        if (child.pid < 0) return errno;
    }
    execStatus->write.reset();
    errorPipe.write.reset();
    progressPipe.write.reset();
    int error = 0;
    ssize_t count;
    while ((count = ::read(execStatus->read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (count <= 0) return 0;  // closed by a successful exec
    std::lock_guard lock(child.mutex);
    while (::waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    child.reaped = true;
    return error;
}

// Reads both pipes until FFmpeg closes them, then reaps it.
FFmpegOutcome superviseRun(ChildState& child, Pipe& errorPipe, Pipe& progressPipe, const FFmpegRunner::Log& log,
                           const FFmpegRunner::Statistics& statistics) {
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

    pollfd descriptors[2] = {{errorPipe.read.get(), POLLIN, 0}, {progressPipe.read.get(), POLLIN, 0}};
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
    errorPipe.read.reset();
    progressPipe.read.reset();

    // Waited for without reaping, so that a cancel never signals a number already reused.
    siginfo_t ended{};
    while (::waitid(P_PID, static_cast<id_t>(child.pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    int status = 0;
    {
        std::lock_guard lock(child.mutex);
        while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        child.reaped = true;
    }
    FFmpegOutcome outcome;
    if (WIFEXITED(status)) {
        outcome.returnCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.returnCode = 128 + WTERMSIG(status);
        lastLines.push_back("ffmpeg was stopped by signal " + std::to_string(WTERMSIG(status)) + ".");
    }
    if (!outcome.isSuccess() && !lastLines.empty()) outcome.failureTrace = joinTrace(lastLines);
    return outcome;
}

FFmpegOutcome couldNotStart(const std::string& program, int error) {
    FFmpegOutcome outcome;
    outcome.failureTrace = "Could not start " + program + ": " + ::strerror(error) + ".";
    return outcome;
}

// One run, on its own thread from start to completion.
void run(std::shared_ptr<ChildState> child, std::string program, std::vector<std::string> argv,
         const FFmpegRunner::Completion& completion, const FFmpegRunner::Log& log,
         const FFmpegRunner::Statistics& statistics) {
    const auto path = resolveProgram(program);
    if (!path) return completion(couldNotStart(program, ENOENT));
    auto errorPipe = makePipe();
    auto progressPipe = makePipe();
    if (!errorPipe || !progressPipe) return completion(couldNotStart(program, errno));
    if (const int error = spawn(*child, *path, argv, *errorPipe, *progressPipe); error != 0)
        return completion(couldNotStart(program, error));
    completion(superviseRun(*child, *errorPipe, *progressPipe, log, statistics));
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
    std::string program = core::Settings::shared().text("ffmpegPath", "ffmpeg");
    std::vector<std::string> argv = {program, "-hide_banner", "-nostdin", "-nostats", "-progress",
                                     "pipe:" + std::to_string(kProgressDescriptor)};
    argv.insert(argv.end(), std::make_move_iterator(arguments.begin()), std::make_move_iterator(arguments.end()));
    auto child = std::make_shared<ChildState>();
    auto work = [child, program, argv = std::move(argv), completion, log = std::move(log),
                 statistics = std::move(statistics)]() mutable {
        run(child, std::move(program), std::move(argv), completion, log, statistics);
    };
    // A quitting application starts nothing more; the run still completes, here.
    if (!core::WorkerThreads::start(std::move(work), [child] { child->cancel(); }))
        completion(couldNotStart(program, ECANCELED));
}

}  // namespace media
