#pragma once

#include <cstddef>
#include <functional>

namespace core::testing {

// Runs the main queue on a virtual clock for the lifetime of the object. Nothing sleeps:
// advance() jumps the clock from one due delay to the next.
class RunLoop {
public:
    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The loop that exists now; there is at most one.
    static RunLoop& current();

    // Runs queued work and pending Qt events (also work posted from other threads)
    // until nothing is left; the clock does not move.
    void runUntilIdle();
    // Moves the clock forward by `seconds`, running every delay due in that span in order.
    void advance(double seconds);
    // Runs the queue in real time until `condition` holds or `timeoutSeconds` of real time
    // pass, for work that waits on other threads or processes; the clock does not move.
    // Returns whether the condition held.
    bool waitUntil(const std::function<bool()>& condition, double timeoutSeconds = 10.0);
    double now() const;
    // Delays neither run nor cancelled yet.
    std::size_t pendingDelays() const;
};

}  // namespace core::testing
