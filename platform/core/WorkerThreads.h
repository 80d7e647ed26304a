#pragma once

#include <functional>

namespace core {

// Threads for blocking work that must not hold up a queue (waiting for a child process).
// Every thread is owned here: at shutdown the work still running is cancelled and each
// thread is joined, so none outlives the application object.
class WorkerThreads {
public:
    // Runs `work` on a thread of its own; returns at once. `cancel`, called from another
    // thread at shutdown while the work runs, must make it end soon. After shutdown nothing
    // starts and false is returned.
    static bool start(std::function<void()> work, std::function<void()> cancel = {});

    // Cancels the work still running and joins every thread; later starts are refused.
    // Runs by itself (core::Shutdown) just before the Qt application object goes.
    static void shutDownAll();
};

}  // namespace core
