#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

// How one FFmpeg run ended.
struct FFmpegOutcome {
    // The program's exit code; 128 + N after signal N; -1 when it could not be started.
    int returnCode = -1;
    // The last lines FFmpeg printed, or why it could not be started; none after a success.
    std::optional<std::string> failureTrace;

    bool isSuccess() const { return returnCode == 0; }
};

// One report of FFmpeg's progress output.
struct FFmpegStatistics {
    double time = 0;  // media time processed so far, in milliseconds
};

// Runs the `ffmpeg` program (the setting "ffmpegPath", default "ffmpeg" from PATH) with an
// argument vector, never through a shell. Its progress output goes to a pipe of our own,
// so the arguments may use standard output freely. FFmpeg never outlives the application:
// it is killed when the process dies however it dies, and when the application quits.
class FFmpegRunner {
public:
    using Completion = std::function<void(const FFmpegOutcome&)>;
    using Log = std::function<void(const std::string& line)>;
    using Statistics = std::function<void(const FFmpegStatistics&)>;

    // Starts FFmpeg with `arguments`; returns at once. On the run's own thread, `log` gets
    // every line of FFmpeg's error stream, `statistics` every progress report, and then
    // `completion` runs exactly once (on the calling thread when the application is quitting).
    static void executeAsync(std::vector<std::string> arguments, Completion completion, Log log = {},
                             Statistics statistics = {});
    // The same for a command text, split by splitArguments.
    static void executeAsync(std::string_view command, Completion completion, Log log = {},
                             Statistics statistics = {});

    // Splits a command text into arguments: blanks separate, single or double quotes group
    // (the quotes themselves are dropped); no other character means anything.
    static std::vector<std::string> splitArguments(std::string_view command);
};

}  // namespace media
