#include "tests/support/BlockingProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "platform/core/WorkerThreads.h"
#include "platform/core/testing/RunLoop.h"
#include "tests/support/TestFiles.h"

namespace testsupport {

namespace fs = std::filesystem;

BlockingProgram::BlockingProgram(const fs::path& folder, const std::string& name)
    : runs(folder / (name + ".runs")), gate(folder / (name + ".gate")) {
    fs::create_directories(runs);
    ::mkfifo(gate.c_str(), 0600);
    // Held open for reading and writing (Linux allows it on a FIFO): a line written waits for
    // a run that has yet to open the gate, and a run that closes it after its line leaves a
    // reader behind, so that the next write cannot fail with a broken pipe.
    gateEnds.reset(::open(gate.c_str(), O_RDWR | O_CLOEXEC));
    const fs::path script = folder / name;
    // The id goes in last, written beside and moved into place: a noted run has its input kept.
    writeFile(script, "#!/bin/sh\n"
                      "cat > \"" + runs.string() + "/$$.input\"\n"
                      "echo $$ > \"" + runs.string() + "/$$.part\" && mv \"" + runs.string() + "/$$.part\" \"" +
                          runs.string() + "/$$.pid\"\n"
                      "read line < \"" + gate.string() + "\"\n");
    ::chmod(script.c_str(), 0755);
    const char* path = ::getenv("PATH");
    ::setenv("PATH", (folder.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
}

BlockingProgram::~BlockingProgram() { release(); }

std::optional<std::vector<pid_t>> BlockingProgram::waitForRuns(std::size_t count) const {
    std::vector<pid_t> started;
    const bool all = core::testing::RunLoop::current().waitUntil([&] {
        started.clear();
        for (const auto& entry : fs::directory_iterator(runs)) {
            if (entry.path().extension() == ".pid") started.push_back(std::stoi(entry.path().stem().string()));
        }
        return started.size() >= count;
    });
    if (!all) return std::nullopt;
    return started;
}

bool BlockingProgram::isRunning(pid_t run) {
    std::ifstream stat("/proc/" + std::to_string(run) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto end = line.rfind(')');
    return end != std::string::npos && line.size() > end + 2 && line[end + 2] != 'Z';
}

bool BlockingProgram::quitDoesNotWait() {
    std::atomic<bool> returned{false};
    std::thread quit([&returned] {
        core::WorkerThreads::shutDownAll();
        returned = true;
    });
    const bool withoutWaiting = core::testing::RunLoop::current().waitUntil([&] { return returned.load(); });
    if (!withoutWaiting) release();
    quit.join();
    return withoutWaiting;
}

void BlockingProgram::release() {
    std::vector<pid_t> started;
    for (const auto& entry : fs::directory_iterator(runs)) {
        if (entry.path().extension() == ".pid") started.push_back(std::stoi(entry.path().stem().string()));
    }
    // One line per blocked run: each reads its own and ends.
    for (const pid_t run : started) {
        if (isRunning(run)) {
            [[maybe_unused]] auto ignored = ::write(gateEnds.get(), "\n", 1);
        }
    }
    for (const pid_t run : started) {
        while (isRunning(run)) std::this_thread::yield();
        ::waitpid(run, nullptr, WNOHANG);
        fs::remove(runs / (std::to_string(run) + ".pid"));
    }
}

std::optional<std::string> BlockingProgram::input(pid_t run) const {
    return readFile(runs / (std::to_string(run) + ".input"));
}

}  // namespace testsupport
