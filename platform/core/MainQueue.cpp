/*
 * Runs work on the main thread, soon or after a delay, driven by Qt's event loop or, in virtual
 * mode, by a clock that the caller moves. Posted work gathers in one queue, which drain() or
 * runQueued() empties in batches. Real delays are timers that are started, fired and deleted on
 * the main thread and tracked by identifier. Virtual delays wait in a map ordered by due time
 * until runNextDueBy() takes them. The mutex is released before any work runs, so work may itself
 * post, delay or cancel.
 */
#include "platform/core/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/MainQueueState.h"

namespace core {

void MainQueue::async(std::function<void()> work) {
    detail::MainQueueState::shared().post(std::move(work));
}

MainQueue::Delay MainQueue::after(double seconds, std::function<void()> work) {
    return Delay(detail::MainQueueState::shared().postAfter(seconds, std::move(work)));
}

void MainQueue::Delay::cancel() const {
    if (identifier != 0) detail::MainQueueState::shared().cancel(identifier);
}

// False as long as there is no application object, whatever the thread.
bool MainQueue::isMainThread() {
    auto* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

namespace detail {

MainQueueState& MainQueueState::shared() {
    // Never destroyed, so threads still running at exit can post.
    static auto* state = new MainQueueState();
    return *state;
}

void MainQueueState::post(std::function<void()> work) {
    bool wake = false;
    {
        std::lock_guard lock(mutex);
        queued.push_back(std::move(work));
        // Several posts before a drain share one wake-up event. In virtual mode nothing is woken,
        // since runQueued() is called directly.
        if (!virtualMode && !wakePending) {
            wakePending = true;
            wake = true;
        }
    }
    if (wake) wakeMainThread();
}

std::uint64_t MainQueueState::postAfter(double seconds, std::function<void()> work) {
    // Written as a negation so that NaN also becomes 0; a NaN key would break the order of the
    // map.
    if (!(seconds > 0)) seconds = 0;
    std::uint64_t identifier = 0;
    {
        std::lock_guard lock(mutex);
        identifier = ++sequence;
        if (virtualMode) {
            // The identifier is the second half of the key, so delays due at the same time run in
            // the order they were asked for.
            delayed.emplace(std::make_pair(virtualTime + seconds, identifier), std::move(work));
            return identifier;
        }
        // The empty entry marks the delay as wanted before its timer exists. cancel() can erase it
        // from any thread, and startTimer() then finds nothing to start.
        timers.emplace(identifier, nullptr);
    }
    // Real time: the timer must be started on the main thread.
    post([this, identifier, seconds, work = std::move(work)]() mutable {
        startTimer(identifier, seconds, std::move(work));
    });
    return identifier;
}

namespace {
// A timer counts an int of milliseconds, about 24.8 days: a longer delay waits in steps.
int nextStep(double& remainingMilliseconds) {
    // A delay of 30 days is 2592000000 ms: the first step takes 2147483647 and leaves 444516353
    // for the second.
    const double step = std::min(remainingMilliseconds, static_cast<double>(std::numeric_limits<int>::max()));
    remainingMilliseconds -= step;
    return static_cast<int>(step);
}
}  // namespace

void MainQueueState::startTimer(std::uint64_t identifier, double seconds, std::function<void()> work) {
    QTimer* timer = nullptr;
    {
        std::lock_guard lock(mutex);
        const auto entry = timers.find(identifier);
        if (entry == timers.end()) return;  // cancelled before it started
        timer = entry->second = new QTimer(QCoreApplication::instance());
    }
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // Rounded up so that work does not run early: 0.0004 seconds becomes 1 ms, not 0.
    double remaining = std::ceil(seconds * 1000.0);
    const int first = nextStep(remaining);
    QObject::connect(timer, &QTimer::timeout, timer, [this, identifier, timer, remaining, work = std::move(work)]() mutable {
        if (remaining > 0) {
            timer->start(nextStep(remaining));
            return;
        }
        {
            std::lock_guard lock(mutex);
            // Firing and cancelling both erase the entry under the lock, so just one of them
            // succeeds and cancelled work does not run.
            if (timers.erase(identifier) == 0) return;  // cancelled; the timer's deletion is queued
        }
        // Moved into a local, the work no longer depends on the timer that held it, whose deletion
        // waits for the event loop.
        const auto run = std::move(work);
        timer->deleteLater();
        run();
    });
    timer->start(first);
}

void MainQueueState::cancel(std::uint64_t identifier) {
    std::function<void()> dropped;  // let go of outside the lock: it may queue work itself
    QTimer* timer = nullptr;
    {
        std::lock_guard lock(mutex);
        // The map is ordered by time, so finding an identifier means looking through it. One that
        // has already run is in neither map, and the call does nothing.
        const auto waiting = std::find_if(delayed.begin(), delayed.end(),
                                          [identifier](const auto& entry) { return entry.first.second == identifier; });
        if (waiting != delayed.end()) {
            dropped = std::move(waiting->second);
            delayed.erase(waiting);
        } else if (const auto running = timers.find(identifier); running != timers.end()) {
            timer = running->second;
            timers.erase(running);
        }
    }
    // A timer and the work it holds belong to the main thread. One not started yet is
    // dropped there when its start finds it gone.
    if (timer != nullptr) post([timer] { delete timer; });
}

void MainQueueState::wakeMainThread() {
    auto* application = QCoreApplication::instance();
    if (application == nullptr) return;  // drained once the application exists and something posts again
    // The queued connection runs drain() from the event loop even when the caller is on the main
    // thread, so work does not start inside post().
    QMetaObject::invokeMethod(application, [this] { drain(); }, Qt::QueuedConnection);
}

void MainQueueState::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex);
        // Cleared in the same locked step as the swap, so a post that comes later asks for a new
        // wake-up instead of being left in the queue.
        wakePending = false;
        batch.swap(queued);
    }
    // Work posted by this batch goes into the emptied queue and waits for the next drain, which
    // lets the event loop handle other events in between.
    for (auto& work : batch) work();
}

// Either switch sets the virtual time to 0 and drops waiting virtual delays. Queued work is kept
// on entering and dropped on leaving; real timers are not touched.
void MainQueueState::setVirtual(bool on) {
    std::lock_guard lock(mutex);
    virtualMode = on;
    virtualTime = 0;
    delayed.clear();
    if (!on) queued.clear();
}

bool MainQueueState::isVirtual() const {
    std::lock_guard lock(mutex);
    return virtualMode;
}

double MainQueueState::virtualNow() const {
    std::lock_guard lock(mutex);
    return virtualTime;
}

void MainQueueState::setVirtualNow(double seconds) {
    std::lock_guard lock(mutex);
    virtualTime = seconds;
}

std::size_t MainQueueState::pendingDelays() const {
    std::lock_guard lock(mutex);
    // A real delay counts from the call to postAfter(), even before its timer exists, until it
    // fires or is cancelled.
    return delayed.size() + timers.size();
}

bool MainQueueState::runQueued() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex);
        batch.swap(queued);
    }
    for (auto& work : batch) work();
    // The batch may have posted more, so a caller that wants the queue empty repeats the call
    // until it returns false.
    return !batch.empty();
}

bool MainQueueState::runNextDueBy(double limit) {
    std::function<void()> work;
    {
        std::lock_guard lock(mutex);
        if (delayed.empty() || delayed.begin()->first.first > limit) return false;
        auto next = delayed.begin();
        // Time moves before the work runs, so the work reads its own due time. It does not go
        // back: with the time at 2.0, a delay due at 1.5 runs at 2.0.
        virtualTime = std::max(virtualTime, next->first.first);
        work = std::move(next->second);
        delayed.erase(next);
    }
    // One delay is run per call, so if this work adds an earlier delay than those waiting, the
    // next call picks that one first.
    work();
    return true;
}

}  // namespace detail
}  // namespace core
