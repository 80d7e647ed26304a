#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/MainQueue.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/testing/RunLoop.h"

using core::testing::RunLoop;

TEST(MainQueue, QueuesWorkInOrderAndNeverRunsItInsideTheCall) {
    std::vector<int> order;
    core::MainQueue::async([&] { order.push_back(1); });
    core::MainQueue::async([&] {
        order.push_back(2);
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
        core::SerialQueue queue("test.serial");
        for (int i = 0; i < 100; ++i) queue.async([&order, i] { order.push_back(i); });
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}
