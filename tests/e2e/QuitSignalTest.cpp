// The signals that ask a desktop program to end (a logout, Ctrl+C, a closed terminal) end the
// app as closing its window does: it exits normally and leaves its temporary folder behind no
// more than a closed window would.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "tests/e2e/SaveChild.h"
#include "tests/support/LocalBackend.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> runFolders() {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(e2e::temporaryRoot(), ignored)) {
        if (entry.path().filename() != ".lock") names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace

TEST(QuitSignal, EndsTheAppAsAClosedWindowDoes) {
    const testsupport::LocalBackend backend;
    const auto environment = e2e::environmentFor(backend, core::Paths::picturesDirectory() / "Keepsake");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::sigabbrev_np(signal));
        const auto before = runFolders();
        e2e::Child app(KEEPSAKE_APP_PATH, {}, environment);
        ASSERT_TRUE(app.waitForLine("Success: ")) << app.output();
        std::set<std::string> ours;
        std::ranges::set_difference(runFolders(), before, std::inserter(ours, ours.begin()));
        ASSERT_EQ(ours.size(), 1u) << "the app's temporary folder was not found";

        ASSERT_EQ(::kill(app.pid(), signal), 0);
        EXPECT_EQ(app.finish(), 0) << app.output();
        EXPECT_FALSE(fs::exists(e2e::temporaryRoot() / *ours.begin()));
        EXPECT_EQ(e2e::processesOfThisHome(), std::vector<std::string>{});
    }
}
