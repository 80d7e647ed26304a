#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace core::detail {

// What the main queue holds. In real time, work is handed to Qt's event loop; on the
// virtual clock, work waits here until the test's RunLoop runs it.
class MainQueueState {
public:
    static MainQueueState& shared();

    void post(std::function<void()> work);
    void postAfter(double seconds, std::function<void()> work);

    // Virtual clock, used by core::testing::RunLoop.
    void setVirtual(bool on);
    bool isVirtual() const;
    double virtualNow() const;
    // Runs the work queued now (not what it queues in turn); returns whether any ran.
    bool runQueued();
    // Moves the clock to the earliest delay due by `limit`, runs it and returns true;
    // false when none is due.
    bool runNextDueBy(double limit);
    void setVirtualNow(double seconds);

private:
    void wakeMainThread();
    void drain();

    mutable std::mutex mutex;
    std::deque<std::function<void()>> queued;
    std::multimap<std::pair<double, std::uint64_t>, std::function<void()>> delayed;
    std::uint64_t sequence = 0;
    bool wakePending = false;
    bool virtualMode = false;
    double virtualTime = 0;
};

}  // namespace core::detail
