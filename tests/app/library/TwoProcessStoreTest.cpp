// Two processes changing the same stored lists at once: every change that reports success
// is still there afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/library/store/CollectionManager.h"
#include "app/library/store/HistoryManager.h"
#include "platform/core/Paths.h"

namespace {
constexpr int kCollections = 3;
constexpr int kChangesPerWriter = 30;
}  // namespace

// Run in two child processes by the test below; prints one line per change it was told was stored.
TEST(TwoProcessStore, DISABLED_Writer) {
    const char* home = ::getenv("KEEPSAKE_SHARED_HOME");
    const char* writer = ::getenv("KEEPSAKE_WRITER");
    ASSERT_TRUE(home != nullptr && writer != nullptr);
    ::setenv("KEEPSAKE_HOME", home, 1);  // before the first use of the user defaults
    const auto collections = BookmarkManager::shared().loadCollections();
    ASSERT_EQ(collections.size(), static_cast<std::size_t>(kCollections));
    for (int i = 0; i < kChangesPerWriter; ++i) {
        const std::string id = std::string(writer) + "-" + std::to_string(i);
        const BookmarkedPost post{id, "https://example.com/" + id, "19.12.2026", "", false};
        if (BookmarkManager::shared().addPost(collections[i % kCollections].id, post)) std::cerr << "POST " << id << "\n";
        if (HistoryManager::shared().addHistoryItem(id, "", false)) std::cerr << "HISTORY " << id << "\n";
    }
}

TEST(TwoProcessStore, ChangesThatReportSuccessAreNeverLost) {
    for (int c = 0; c < kCollections; ++c) ASSERT_TRUE(BookmarkManager::shared().createCollection("C" + std::to_string(c)));

    std::vector<std::unique_ptr<QProcess>> writers;
    for (const char* name : {"a", "b"}) {
        auto& child = *writers.emplace_back(std::make_unique<QProcess>());
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KEEPSAKE_SHARED_HOME", QString::fromStdString(core::Paths::home().string()));
        environment.insert("KEEPSAKE_WRITER", name);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=TwoProcessStore.DISABLED_Writer"});
    }
    std::set<std::string> reportedPosts, reportedHistory;
    for (auto& child : writers) {
        ASSERT_TRUE(child->waitForFinished(120000));
        ASSERT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().toStdString();
        std::istringstream lines(child->readAllStandardError().toStdString());
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("POST ")) reportedPosts.insert(line.substr(5));
            if (line.starts_with("HISTORY ")) reportedHistory.insert(line.substr(8));
        }
    }

    std::set<std::string> storedPosts, storedHistory;
    for (const auto& collection : BookmarkManager::shared().loadCollections()) {
        for (const auto& post : collection.posts) storedPosts.insert(post.id);
    }
    for (const auto& item : HistoryManager::shared().loadHistory()) storedHistory.insert(item.postUrl);
    EXPECT_EQ(storedPosts, reportedPosts);
    EXPECT_EQ(storedHistory, reportedHistory);
    // A refusal is allowed (the other process held the lock too long), but most changes go through.
    EXPECT_GT(reportedPosts.size(), static_cast<std::size_t>(kChangesPerWriter));
}
