/*
 * Checks the order, timing, cancelling and threads of work given to MainQueue and SerialQueue.
 * Work queued for the main thread runs only while the test turns the loop with runUntilIdle,
 * advance or waitUntil. Delays follow a virtual clock that advance moves, except in the test that
 * holds a RealTime, where Qt timers carry them. Closures hold references to the test's locals, so
 * what was queued has to run or be cancelled before the test returns.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/MainQueue.h"
#include "platform/core/MainQueueState.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/testing/QtMessageCapture.h"
#include "platform/core/testing/RunLoop.h"

using core::testing::RunLoop;

TEST(MainQueue, QueuesWorkInOrderAndNeverRunsItInsideTheCall) {
    std::vector<int> order;
    core::MainQueue::async([&] { order.push_back(1); });
    core::MainQueue::async([&] {
        order.push_back(2);
        // Queued while 3 is already waiting, so it lands behind 3 and still runs within the same
        // runUntilIdle.
        core::MainQueue::async([&] { order.push_back(4); });
    });
    core::MainQueue::async([&] { order.push_back(3); });
    EXPECT_TRUE(order.empty());
    RunLoop::current().runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MainQueue, DelaysRunOnTheVirtualClockInDeadlineOrder) {
    auto& loop = RunLoop::current();
    const double start = core::Clock::now();
    std::vector<std::pair<int, double>> runs;
    core::MainQueue::after(1.0, [&] { runs.emplace_back(1, core::Clock::now() - start); });
    core::MainQueue::after(0.5, [&] {
        runs.emplace_back(2, core::Clock::now() - start);
        core::MainQueue::after(0.2, [&] { runs.emplace_back(3, core::Clock::now() - start); });
    });
    loop.advance(0.4);
    EXPECT_TRUE(runs.empty());
    // One step from 0.4 to 1.0 passes three deadlines: 0.5, then 0.7 for the delay that the first
    // one adds (0.5 + 0.2), then 1.0. While each runs, the clock shows its own deadline and not
    // the end of the step.
    loop.advance(0.6);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].first, 2);
    EXPECT_DOUBLE_EQ(runs[0].second, 0.5);
    EXPECT_EQ(runs[1].first, 3);
    EXPECT_NEAR(runs[1].second, 0.7, 1e-9);
    EXPECT_EQ(runs[2].first, 1);
    EXPECT_DOUBLE_EQ(runs[2].second, 1.0);
    EXPECT_DOUBLE_EQ(core::Clock::now() - start, 1.0);
}

TEST(MainQueue, ACancelledDelayNeverRunsAndLetsGoOfItsWork) {
    auto& loop = RunLoop::current();
    std::vector<int> runs;
    auto token = std::make_shared<int>();
    const std::weak_ptr<int> held = token;
    auto first = core::MainQueue::after(1.0, [&] { runs.push_back(1); });
    // The closure becomes the only owner of the token, so held expires exactly when the closure is
    // destroyed.
    auto second = core::MainQueue::after(2.0, [&runs, token = std::move(token)] { runs.push_back(2); });
    core::MainQueue::after(3.0, [&] { runs.push_back(3); });
    EXPECT_EQ(loop.pendingDelays(), 3u);

    std::thread([&] { second.cancel(); }).join();
    EXPECT_TRUE(held.expired());
    second.cancel();
    EXPECT_EQ(loop.pendingDelays(), 2u);
    loop.advance(1.5);
    first.cancel();  // it ran already
    core::MainQueue::Delay().cancel();
    EXPECT_EQ(loop.pendingDelays(), 1u);
    loop.advance(2.0);
    EXPECT_EQ(runs, (std::vector<int>{1, 3}));
    EXPECT_EQ(loop.pendingDelays(), 0u);
}

namespace {

// The main queue in real time while it exists, then on a fresh virtual clock again.
struct RealTime {
    RealTime() { core::detail::MainQueueState::shared().setVirtual(false); }
    // Also runs when a failed ASSERT leaves the test early, so the next test finds the virtual
    // clock again.
    ~RealTime() { core::detail::MainQueueState::shared().setVirtual(true); }
};

QList<QTimer*> timers() { return QCoreApplication::instance()->findChildren<QTimer*>(); }

}  // namespace

// Cancelled before its timer started and, from another thread, while it runs; and a delay
// longer than a timer's int of milliseconds waits armed, without a word from Qt.
TEST(MainQueue, ACancelledDelayNeverRunsInRealTime) {
    RealTime realTime;
    core::testing::QtMessageCapture qtMessages;
    auto& loop = RunLoop::current();
    std::atomic<int> cancelledRuns{0};
    bool monthRan = false;
    core::MainQueue::after(0.3, [&] { ++cancelledRuns; }).cancel();
    auto started = core::MainQueue::after(0.3, [&] { ++cancelledRuns; });
    // 30 days are 2,592,000,000 ms, above the int limit of 2,147,483,647.
    auto month = core::MainQueue::after(30 * 86400.0, [&] { monthRan = true; });
    loop.runUntilIdle();
    EXPECT_EQ(timers().size(), 2);
    std::thread([&] { started.cancel(); }).join();
    // A QTimer can only be stopped in its own thread, so the loop gets a turn after the cancel
    // before the timers are counted.
    loop.runUntilIdle();
    ASSERT_EQ(timers().size(), 1);  // the month's; the cancelled one is gone
    EXPECT_TRUE(timers().front()->isActive());

    bool later = false;
    // Longer than the 0.3 s of the two cancelled delays, so both would have been due by the time
    // this one runs.
    auto ran = core::MainQueue::after(0.5, [&] { later = true; });
    EXPECT_TRUE(loop.waitUntil([&] { return later; }));
    ran.cancel();
    EXPECT_EQ(cancelledRuns, 0);
    EXPECT_FALSE(monthRan);
    EXPECT_EQ(loop.pendingDelays(), 1u);
    month.cancel();
    EXPECT_EQ(loop.pendingDelays(), 0u);
    EXPECT_EQ(qtMessages.messages(), std::vector<std::string>{});
}

TEST(MainQueue, WorkPostedFromOtherThreadsRunsOnTheMainThread) {
    core::SerialQueue queue("test.worker");
    bool ranOnMain = false;
    bool done = false;
    queue.async([&] {
        EXPECT_TRUE(queue.isCurrent());
        EXPECT_FALSE(core::MainQueue::isMainThread());
        core::MainQueue::async([&] {
            ranOnMain = core::MainQueue::isMainThread();
            done = true;
        });
    });
    EXPECT_TRUE(RunLoop::current().waitUntil([&] { return done; }));
    EXPECT_TRUE(ranOnMain);
}

TEST(SerialQueue, RunsItsWorkOneAtATimeInOrder) {
    std::vector<int> order;
    {
        // The inner scope destroys the queue before the check, which counts on the destructor to
        // finish all 100 pieces first.
        core::SerialQueue queue("test.serial");
        for (int i = 0; i < 100; ++i) queue.async([&order, i] { order.push_back(i); });
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}
