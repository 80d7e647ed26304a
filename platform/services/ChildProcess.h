#pragma once

#include <string>
#include <utility>
#include <vector>

namespace services {

// One run of an outside program with an argument vector, never through a shell. When the
// session has no message bus, the program is given a bus address that cannot connect, so that
// it cannot autolaunch one.
class ChildProcess {
public:
    struct Options {
        // Written to the program's standard input, which is then closed; empty: no input.
        std::string input;
        // Variables set on top of this process's environment.
        std::vector<std::pair<std::string, std::string>> environment;
        // Killed when still running after this long; negative: no limit.
        int timeoutMilliseconds = -1;
        // Off for programs that may hand our pipes on to long-lived children (a browser).
        bool captureOutput = true;
    };

    struct Outcome {
        bool started = false;
        bool timedOut = false;
        // The exit code; -1 when it did not start, was killed or ended by a signal.
        int exitCode = -1;
        std::string output;
        std::string errorOutput;
    };

    ChildProcess() = delete;

    // Runs `program` and waits for it; blocks the calling thread, which may be any thread.
    static Outcome run(const std::string& program, const std::vector<std::string>& arguments, const Options& options);
};

}  // namespace services
