// Every test program starts here: a private home folder, a GUI application on the offscreen
// platform, and the main queue on the virtual clock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QGuiApplication>
#include <filesystem>
#include <string>

#include "platform/core/testing/RunLoop.h"

namespace {

// A death test's child runs this program again and dies before it could clean up, so it makes
// its home inside its parent's, which the parent removes.
constexpr const char* kParentHome = "KEEPSAKE_TEST_PARENT_HOME";

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");

    const char* parent = std::getenv(kParentHome);
    std::string pattern = (parent != nullptr ? std::string(parent) : temporaryFolder()) + "/keepsake-test-XXXXXX";
    const char* home = ::mkdtemp(pattern.data());
    if (home == nullptr) return 2;
    if (parent == nullptr) ::setenv(kParentHome, home, 1);
    ::setenv("KEEPSAKE_HOME", home, 1);
    ::unsetenv("KEEPSAKE_SETTINGS");
    // Without one Qt warns and makes its own under /tmp, which would outlive the run.
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        const std::string runtime = std::string(home) + "/runtime";
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    int status = 0;
    {
        QGuiApplication application(argc, argv);
        core::testing::RunLoop loop;
        status = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
