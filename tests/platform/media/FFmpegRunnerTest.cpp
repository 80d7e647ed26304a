#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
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
    std::mutex mutex;
    std::vector<std::string> logs;
    std::vector<double> times;
    std::optional<media::FFmpegOutcome> outcome;
    int completions = 0;
    bool completedOnMainThread = true;
    bool statisticsBeforeCompletion = true;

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
    std::ofstream(settings) << R"({"ffmpegPath": "/nonexistent/ffmpeg"})";
    ::setenv("KEEPSAKE_SETTINGS", settings.c_str(), 1);  // read on first use, which is below

    RecordedRun run;
    run.start("-version");
    ASSERT_TRUE(run.wait());
    std::lock_guard lock(run.mutex);
    EXPECT_EQ(run.outcome->returnCode, -1);
    EXPECT_EQ(run.outcome->failureTrace, "Could not start /nonexistent/ffmpeg: No such file or directory.");
}
