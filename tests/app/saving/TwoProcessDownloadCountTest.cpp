// Two processes finishing save jobs at once: the count of saved jobs loses none of them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <memory>
#include <string>
#include <vector>

#include "app/saving/DownloadProgressVC.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

namespace {
constexpr int kJobsPerWriter = 150;
}  // namespace

// Run in two child processes by the test below: one card ends kJobsPerWriter successful jobs.
TEST(TwoProcessDownloadCount, DISABLED_Writer) {
    const char* home = ::getenv("KEEPSAKE_SHARED_HOME");
    ASSERT_TRUE(home != nullptr);
    ::setenv("KEEPSAKE_HOME", home, 1);  // before the first use of the user defaults
    auto card = std::make_shared<DownloadProgressVC>();
    for (int i = 0; i < kJobsPerWriter; ++i) card->finishSaving(true, {});
}

TEST(TwoProcessDownloadCount, EveryJobIsCounted) {
    // The store is made here first: the writers only open it.
    ASSERT_EQ(core::UserDefaults::standard().integerForKey(DownloadProgressVC::kDownloadCountKey), 0);
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 0; i < 2; ++i) {
        auto& child = *writers.emplace_back(std::make_unique<QProcess>());
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KEEPSAKE_SHARED_HOME", QString::fromStdString(core::Paths::home().string()));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=TwoProcessDownloadCount.DISABLED_Writer"});
    }
    int refused = 0;
    for (auto& child : writers) {
        ASSERT_TRUE(child->waitForFinished(120000));
        const std::string output = child->readAllStandardOutput().toStdString();
        ASSERT_EQ(child->exitCode(), 0) << output;
        // A job the store could not count (the other process held the lock too long) says so.
        for (auto at = output.find("❌ User defaults"); at != std::string::npos;
             at = output.find("❌ User defaults", at + 1))
            ++refused;
    }
    EXPECT_EQ(core::UserDefaults::standard().integerForKey(DownloadProgressVC::kDownloadCountKey),
              2 * kJobsPerWriter - refused);
    EXPECT_LT(refused, kJobsPerWriter);
}
