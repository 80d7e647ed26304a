#pragma once

#include <functional>

namespace core {

// The main thread's queue of work. Work is always queued, never run inside the call,
// and runs in the order it was queued.
class MainQueue {
public:
    // Queues work on the main thread; callable from any thread.
    static void async(std::function<void()> work);
    // Queues work to run once `seconds` of clock time have passed; callable from any thread.
    static void after(double seconds, std::function<void()> work);
    // True on the thread that runs the main queue.
    static bool isMainThread();
};

}  // namespace core
