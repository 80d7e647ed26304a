// One copy per home: the first claim holds, a claim from another process of the same home is
// refused and asks the first to come forward.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/core/Paths.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/services/SingleInstance.h"

// Run in a child process by the test below, for the parent's home.
TEST(SingleInstance, DISABLED_SecondCopy) {
    const char* home = ::getenv("KEEPSAKE_SHARED_HOME");
    ASSERT_NE(home, nullptr);
    ::setenv("KEEPSAKE_HOME", home, 1);
    ::_exit(services::SingleInstance::shared().claim() ? 3 : 4);
}

TEST(SingleInstance, ALaterCopyOfTheSameHomeIsRefusedAndCallsTheFirstForward) {
    auto& instance = services::SingleInstance::shared();
    int requests = 0;
    instance.onActivationRequest = [&] { ++requests; };
    ASSERT_TRUE(instance.claim());
    EXPECT_TRUE(instance.claim()) << "the first copy keeps its claim";

    const auto runSecondCopy = [](const std::filesystem::path& home) {
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KEEPSAKE_SHARED_HOME", QString::fromStdString(home.string()));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=SingleInstance.DISABLED_SecondCopy"});
        // The first copy answers on this thread's event loop, so wait on it, not on the child.
        EXPECT_TRUE(core::testing::RunLoop::current().waitUntil(
            [&] { return child.state() == QProcess::NotRunning; }, 60));
        return child.exitCode();
    };
    EXPECT_EQ(runSecondCopy(core::Paths::home()), 4);
    EXPECT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return requests == 1; }, 30));

    const auto otherHome = core::Paths::home() / "other";
    std::filesystem::create_directories(otherHome);
    EXPECT_EQ(runSecondCopy(otherHome), 3) << "another home runs a copy of its own";
    core::testing::RunLoop::current().runUntilIdle();
    EXPECT_EQ(requests, 1);
}
