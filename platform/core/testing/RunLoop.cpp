/*
 * Drives the shared main-queue state and Qt's event processing together from the calling thread.
 * Creating the loop switches the queue to its virtual clock and destroying it switches back.
 * Advancing the clock and waiting for a condition both rest on draining the queue until it is
 * idle; only waiting lets real time pass.
 */
#include "platform/core/testing/RunLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cassert>

#include "platform/core/MainQueueState.h"

namespace core::testing {

namespace {
RunLoop* currentLoop = nullptr;

// Qt events can queue main-queue work and the other way round: alternate until both rest.
bool runOnePass() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    // Reports queue work only; Qt events handled in this pass do not count.
    return detail::MainQueueState::shared().runQueued();
}
}  // namespace

RunLoop::RunLoop() {
    assert(currentLoop == nullptr);
    currentLoop = this;
    detail::MainQueueState::shared().setVirtual(true);
}

RunLoop::~RunLoop() {
    // Work already queued runs while the clock is still virtual.
    runUntilIdle();
    detail::MainQueueState::shared().setVirtual(false);
    currentLoop = nullptr;
}

RunLoop& RunLoop::current() {
    assert(currentLoop != nullptr);
    return *currentLoop;
}

void RunLoop::runUntilIdle() {
    // One quiet pass is not enough, since Qt events handled in it may have posted others; a second
    // gives those a chance to queue work.
    int quietPasses = 0;
    while (quietPasses < 2) {
        quietPasses = runOnePass() ? 0 : quietPasses + 1;
    }
}

void RunLoop::advance(double seconds) {
    auto& state = detail::MainQueueState::shared();
    // Fixed before anything runs. From 2.0, advancing by 3 gives 5.0: a delay due at 4.0 runs, and
    // so does one it adds for 4.5, while one due at 6.0 stays pending.
    const double target = state.virtualNow() + seconds;
    runUntilIdle();
    while (state.runNextDueBy(target)) runUntilIdle();
    // Covers the rest of the span after the last due delay, or all of it when none was due.
    state.setVirtualNow(target);
    runUntilIdle();
}

bool RunLoop::waitUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    QElapsedTimer timer;
    timer.start();
    while (true) {
        runUntilIdle();
        if (condition()) return true;
        // Tested after the condition, so even a timeout of zero checks the condition once.
        if (timer.elapsed() > timeoutSeconds * 1000.0) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // Leaves other threads and processes time to get on, rather than spinning.
        QThread::usleep(200);
    }
}

double RunLoop::now() const {
    return detail::MainQueueState::shared().virtualNow();
}

std::size_t RunLoop::pendingDelays() const {
    return detail::MainQueueState::shared().pendingDelays();
}

}  // namespace core::testing
