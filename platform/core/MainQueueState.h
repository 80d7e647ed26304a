#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

class QTimer;

namespace core::detail {

// What the main queue holds. In real time, work is handed to Qt's event loop; on the
// virtual clock, work waits here until the test's RunLoop runs it.
class MainQueueState {
public:
    static MainQueueState& shared();

    void post(std::function<void()> work);
    // Returns the delay's identifier, never 0.
    std::uint64_t postAfter(double seconds, std::function<void()> work);
    void cancel(std::uint64_t identifier);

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
    // Delays neither run nor cancelled yet, in either mode.
    std::size_t pendingDelays() const;

private:
    void wakeMainThread();
    void drain();
    void startTimer(std::uint64_t identifier, double seconds, std::function<void()> work);

    mutable std::mutex mutex;
    std::deque<std::function<void()>> queued;
    std::map<std::pair<double, std::uint64_t>, std::function<void()>> delayed;
    // Real-time delays by identifier, each with its timer once the main thread started it.
    std::unordered_map<std::uint64_t, QTimer*> timers;
    std::uint64_t sequence = 0;
    bool wakePending = false;
    bool virtualMode = false;
    double virtualTime = 0;
};

}  // namespace core::detail
