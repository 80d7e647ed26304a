#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/FileDescriptor.h"

namespace testsupport {

// A script that stands in for an outside program (xdg-open, sendmail, ...), put first on PATH:
// each run keeps its standard input, notes its process id, then blocks until released.
class BlockingProgram {
public:
    // Writes the script `name` into `folder` and puts the folder first on PATH.
    BlockingProgram(const std::filesystem::path& folder, const std::string& name);
    // Releases and reaps what still runs.
    ~BlockingProgram();
    BlockingProgram(const BlockingProgram&) = delete;
    BlockingProgram& operator=(const BlockingProgram&) = delete;

    // The runs that have started and now block, once `count` of them have (none when they
    // do not within 10 s).
    std::optional<std::vector<pid_t>> waitForRuns(std::size_t count) const;
    // Whether the run is still under way: neither ended nor killed.
    static bool isRunning(pid_t run);
    // Quits as the application does (every worker thread cancelled and joined) and says whether
    // that returned while the runs still blocked; if it did not within 10 s, releases them so
    // that it can.
    bool quitDoesNotWait();
    // Lets every blocked run end and waits for those that are this process's children.
    void release();
    // What run `pid` was given on its standard input.
    std::optional<std::string> input(pid_t run) const;

private:
    std::filesystem::path runs;
    std::filesystem::path gate;
    core::FileDescriptor gateEnds;
};

}  // namespace testsupport
