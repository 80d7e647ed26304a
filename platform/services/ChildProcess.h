#pragma once

#include <stop_token>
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
        // Given to the program as its standard input; empty: no input.
        std::string input;
        // Variables set on top of this process's environment.
        std::vector<std::pair<std::string, std::string>> environment;
        // Killed when still running after this long; negative: no limit.
        int timeoutMilliseconds = -1;
        // Off for programs that hand their output on to long-lived children (a browser).
        bool captureOutput = true;
        // Ends the wait at once (a quit). The program is killed, unless it is to be left
        // running: one that acts for the user (an opener that waits for the browser it
        // started, a mail program handing on a message) then finishes by itself.
        std::stop_token stop;
        bool leaveRunningOnStop = false;
    };

    struct Outcome {
        bool started = false;
        bool timedOut = false;
        // The wait was ended by the stop.
        bool stopped = false;
        // The exit code; -1 when it did not start, was killed, ended by a signal or was left running.
        int exitCode = -1;
        std::string output;
        std::string errorOutput;
    };

    ChildProcess() = delete;

    // Runs `program` (a bare name is looked up on PATH) and waits for it; blocks the calling
    // thread, which may be any thread.
    static Outcome run(const std::string& program, const std::vector<std::string>& arguments, const Options& options);
};

}  // namespace services
