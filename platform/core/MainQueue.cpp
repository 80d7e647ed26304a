#include "platform/core/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cmath>

#include "platform/core/MainQueueState.h"

namespace core {

void MainQueue::async(std::function<void()> work) {
    detail::MainQueueState::shared().post(std::move(work));
}

void MainQueue::after(double seconds, std::function<void()> work) {
    detail::MainQueueState::shared().postAfter(seconds, std::move(work));
}

bool MainQueue::isMainThread() {
    auto* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

namespace detail {

MainQueueState& MainQueueState::shared() {
    static auto* state = new MainQueueState();
    return *state;
}

void MainQueueState::post(std::function<void()> work) {
    bool wake = false;
    {
        std::lock_guard lock(mutex);
        queued.push_back(std::move(work));
        if (!virtualMode && !wakePending) {
            wakePending = true;
            wake = true;
        }
    }
    if (wake) wakeMainThread();
}

void MainQueueState::postAfter(double seconds, std::function<void()> work) {
    if (!(seconds > 0)) seconds = 0;
    {
        std::lock_guard lock(mutex);
        if (virtualMode) {
            delayed.emplace(std::make_pair(virtualTime + seconds, sequence++), std::move(work));
            return;
        }
    }
    // Real time: the timer must be started on the main thread.
    const int milliseconds = static_cast<int>(std::ceil(seconds * 1000.0));
    post([milliseconds, work = std::move(work)]() mutable {
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, QCoreApplication::instance(), std::move(work));
    });
}

void MainQueueState::wakeMainThread() {
    auto* application = QCoreApplication::instance();
    if (application == nullptr) return;  // drained once the application exists and something posts again
    QMetaObject::invokeMethod(application, [this] { drain(); }, Qt::QueuedConnection);
}

void MainQueueState::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex);
        wakePending = false;
        batch.swap(queued);
    }
    for (auto& work : batch) work();
}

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

bool MainQueueState::runQueued() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex);
        batch.swap(queued);
    }
    for (auto& work : batch) work();
    return !batch.empty();
}

bool MainQueueState::runNextDueBy(double limit) {
    std::function<void()> work;
    {
        std::lock_guard lock(mutex);
        if (delayed.empty() || delayed.begin()->first.first > limit) return false;
        auto next = delayed.begin();
        virtualTime = std::max(virtualTime, next->first.first);
        work = std::move(next->second);
        delayed.erase(next);
    }
    work();
    return true;
}

}  // namespace detail
}  // namespace core
