// A temporary folder that is refused (here a symbolic link in its place) fails each item with
// the reason, said once on the console, instead of ending the app.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/testing/ConsoleCapture.h"
#include "tests/app/saving/SaveRun.h"

TEST(SaveManagerTemporaryFolder, ARefusedFolderFailsEveryItemAndIsSaidOnce) {
    grantPhotoAccess();
    const auto root = core::Paths::cacheHome() / "keepsake" / "tmp";
    std::filesystem::create_directories(root.parent_path());
    std::filesystem::create_directory_symlink(core::Paths::home(), root);
    const std::string reason = "refusing the temporary folder " + root.string() + ": it is a symbolic link";
    core::testing::ConsoleCapture console;

    SaveRun single({photo("http://127.0.0.1:9/a.jpeg")});
    SaveRun several({photo("http://127.0.0.1:9/a.jpeg"), video("http://127.0.0.1:9/b.mp4", true)});

    ASSERT_EQ(single.results.size(), 1u);
    ASSERT_EQ(several.results.size(), 2u);
    for (const auto* run : {&single, &several}) {
        EXPECT_FALSE(run->allSucceeded);
        for (const auto& result : run->results) EXPECT_EQ(result.error, DownloadError::saveFailed(reason));
    }
    EXPECT_EQ(console.lines(), std::vector<std::string>{"❌ " + reason}) << "said once";
}
