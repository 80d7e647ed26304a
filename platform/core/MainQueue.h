#pragma once

#include <cstdint>
#include <functional>

namespace core {

// The main thread's queue of work. Work is always queued, never run inside the call,
// and runs in the order it was queued.
class MainQueue {
public:
    // Delayed work that can still be called off.
    class Delay {
    public:
        Delay() = default;
        // Drops the work and its timer unless the work has started; from then on it never
        // starts. Callable from any thread, any number of times, also after the work ran.
        void cancel() const;

    private:
        friend class MainQueue;
        explicit Delay(std::uint64_t identifier) : identifier(identifier) {}
        std::uint64_t identifier = 0;
    };

    // Queues work on the main thread; callable from any thread.
    static void async(std::function<void()> work);
    // Queues work to run once `seconds` of clock time have passed; callable from any thread.
    static Delay after(double seconds, std::function<void()> work);
    // True on the thread that runs the main queue.
    static bool isMainThread();
};

}  // namespace core
