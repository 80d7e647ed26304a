/*
 * Splits command lines and runs real ffmpeg processes through FFmpegRunner, then checks what is
 * reported. A run's callbacks arrive on another thread and fill a RecordedRun under its mutex,
 * while the test thread waits for the completion and then reads the record. The last part checks
 * process lifetime with three processes: the parent test starts this same program again, that
 * child starts ffmpeg and prints its pid, and the parent watches that pid after the child has
 * ended.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/core/MainQueue.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/media/FFmpegRunner.h"

using media::FFmpegRunner;

namespace {

// Everything one run reported, gathered from the runner's thread.
struct RecordedRun {
    // Guards the fields below, which the callbacks write on one thread and the test reads on
    // another.
    std::mutex mutex;
    std::vector<std::string> logs;
    std::vector<double> times;
    std::optional<media::FFmpegOutcome> outcome;
    int completions = 0;
    bool completedOnMainThread = true;
    bool statisticsBeforeCompletion = true;

    // The callbacks keep a pointer to this record, so it must stay alive until the run has
    // completed.
    void start(const std::string& command) {
        FFmpegRunner::executeAsync(
            std::string_view(command),
            [this](const media::FFmpegOutcome& result) {
                std::lock_guard lock(mutex);
                outcome = result;
                ++completions;
                completedOnMainThread = core::MainQueue::isMainThread();
            },
            [this](const std::string& line) {
                std::lock_guard lock(mutex);
                logs.push_back(line);
            },
            [this](const media::FFmpegStatistics& statistics) {
                std::lock_guard lock(mutex);
                if (completions > 0) statisticsBeforeCompletion = false;
                times.push_back(statistics.time);
            });
    }
    // Returns false if the limit passes first. The completion sets the outcome and the count under
    // one lock, so after true the outcome is filled in.
    bool wait() {
        return core::testing::RunLoop::current().waitUntil([this] {
            std::lock_guard lock(mutex);
            return completions > 0;
        }, 60);
    }
};

}  // namespace

TEST(FFmpegRunnerArguments, SplitsAtBlanksAndGroupsQuotes) {
    struct Case {
        const char* command;
        std::vector<std::string> arguments;
    };
    // Quotes of one kind stay as text inside the other, quoted and bare pieces that touch join
    // into one argument, and an empty pair still yields an argument. Shell operators and $HOME
    // come through as plain words.
    const Case cases[] = {
        {"-i in.mp4 out.mp4", {"-i", "in.mp4", "out.mp4"}},
        {"  -y\t -i   a  ", {"-y", "-i", "a"}},
        {"-i 'my clip.mp4' \"out put.mp4\"", {"-i", "my clip.mp4", "out put.mp4"}},
        {"-vf \"scale='iw/2':-2\"", {"-vf", "scale='iw/2':-2"}},
        {"a\"b c\"d", {"ab cd"}},
        {"'' x", {"", "x"}},
        {"-i ; rm -rf / && echo $HOME", {"-i", ";", "rm", "-rf", "/", "&&", "echo", "$HOME"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(FFmpegRunner::splitArguments(c.command), c.arguments);
    }
}

TEST(FFmpegRunner, ReportsProgressLogAndSuccessOnItsOwnThread) {
    RecordedRun run;
    // The source is generated and the null output discards the result, so no files are needed; two
    // seconds of media should end near 2000 ms.
    run.start("-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -f null -");
    ASSERT_TRUE(run.wait());
    std::lock_guard lock(run.mutex);
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(run.outcome->returnCode, 0);
    EXPECT_TRUE(run.outcome->isSuccess());
    EXPECT_FALSE(run.outcome->failureTrace);
    EXPECT_FALSE(run.completedOnMainThread);
    EXPECT_TRUE(run.statisticsBeforeCompletion);
    ASSERT_FALSE(run.times.empty());
    EXPECT_NEAR(run.times.back(), 2000.0, 100.0);  // milliseconds of media processed
    EXPECT_FALSE(run.logs.empty());                // FFmpeg describes its input on the error stream

    core::testing::RunLoop::current().runUntilIdle();
    EXPECT_EQ(run.completions, 1);
}

TEST(FFmpegRunner, FailureCarriesTheReturnCodeAndFFmpegsLastLines) {
    struct Case {
        std::string command;
        int returnCode;
        std::string traceHas;
    };
    const auto missing = core::Paths::home() / "missing.mp4";
    const Case cases[] = {
        {"-i " + missing.string() + " out.mp4", 1, "No such file or directory"},
        {"", 1, "usage"},  // nothing to do: FFmpeg prints its usage
        {"-no-such-option", 1, "no-such-option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        RecordedRun run;
        run.start(c.command);
        ASSERT_TRUE(run.wait());
        std::lock_guard lock(run.mutex);
        EXPECT_EQ(run.outcome->returnCode, c.returnCode);
        EXPECT_FALSE(run.outcome->isSuccess());
        ASSERT_TRUE(run.outcome->failureTrace);
        EXPECT_NE(run.outcome->failureTrace->find(c.traceHas), std::string::npos) << *run.outcome->failureTrace;
    }
}

TEST(FFmpegRunner, AProgramThatCannotStartFailsWithTheReason) {
    const auto settings = core::Paths::home() / "settings.json";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the runner looks for it.
    std::ofstream(settings) << R"({"ffmpegPath": "/nonexistent/ffmpeg"})";
    ::setenv("KEEPSAKE_SETTINGS", settings.c_str(), 1);  // read on first use, which is below

    RecordedRun run;
    run.start("-version");
    ASSERT_TRUE(run.wait());
    std::lock_guard lock(run.mutex);
    EXPECT_EQ(run.outcome->returnCode, -1);
    EXPECT_EQ(run.outcome->failureTrace, "Could not start /nonexistent/ffmpeg: No such file or directory.");
}

namespace {

// The ffmpeg processes that this process has started.
std::vector<pid_t> childrenOfThisProcess() {
    std::vector<pid_t> children;
    // Linux lists children under the thread that started them, so the lists of all threads are
    // gathered; ffmpeg need not have been started by the main thread.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        pid_t pid = 0;
        while (list >> pid) children.push_back(pid);
    }
    return children;
}

// True when `pid` ends within `seconds` (a zombie counts as ended).
bool endsWithin(pid_t pid, int seconds) {
    // A pidfd also works for a process that is not our child, which waitpid cannot watch. ESRCH
    // means that the process has already gone; other errors count as not ended.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) return errno == ESRCH;
    pollfd ended{handle, POLLIN, 0};
    // The descriptor turns readable when the process ends: poll gives 1 then and 0 on timeout, so
    // 10 seconds means a wait of up to 10000 ms.
    const bool gone = ::poll(&ended, 1, seconds * 1000) == 1;
    ::close(handle);
    return gone;
}

}  // namespace

// Run in a child process by the test below: starts a long conversion, names its ffmpeg,
// then is killed or returns (the application quits normally) as the parent asks.
TEST(FFmpegRunnerLifetime, DISABLED_ApplicationWithAConversion) {
    // Reports after this test has returned, while the application quits: never freed.
    auto& run = *new RecordedRun();
    // With -re ffmpeg reads at the media's own rate, so 600 seconds of source keep it busy for
    // about ten minutes, and it does not finish by itself while the parent is watching.
    run.start("-re -f lavfi -i testsrc=size=64x64:rate=10:duration=600 -f null -");
    ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] {
        std::lock_guard lock(run.mutex);
        return !run.times.empty();
    }, 60));
    const auto children = childrenOfThisProcess();
    ASSERT_EQ(children.size(), 1u);
    std::printf("ffmpeg %d\n", static_cast<int>(children.front()));
    // Into a pipe stdout is buffered in blocks, and SIGKILL drops what was not flushed, so without
    // this the parent would not see the pid.
    std::fflush(stdout);
    if (std::string_view(::getenv("KEEPSAKE_END")) == "kill") ::raise(SIGKILL);
}

TEST(FFmpegRunnerLifetime, FFmpegEndsWithTheApplication) {
    for (const char* end : {"kill", "quit"}) {
        SCOPED_TRACE(end);
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KEEPSAKE_END", end);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=FFmpegRunnerLifetime.DISABLED_ApplicationWithAConversion"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const std::string output = child.readAllStandardOutput().toStdString();
        const auto at = output.find("ffmpeg ");
        ASSERT_NE(at, std::string::npos) << output;
        // The 7 skips "ffmpeg " and stoi stops at the line end, so "ffmpeg 4321" gives 4321.
        const pid_t ffmpeg = std::stoi(output.substr(at + 7));
        const bool ended = endsWithin(ffmpeg, 10);
        EXPECT_TRUE(ended) << "ffmpeg " << ffmpeg << " outlived the application";
        if (!ended) ::kill(ffmpeg, SIGKILL);
    }
}
