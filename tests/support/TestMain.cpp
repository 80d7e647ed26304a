// Every test program starts here: a private home folder, a GUI application on the offscreen
// platform, and the main queue on the virtual clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <filesystem>

#include "platform/core/testing/RunLoop.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");

    char pattern[] = "/tmp/keepsake-test-XXXXXX";
    const char* home = ::mkdtemp(pattern);
    if (home == nullptr) return 2;
    ::setenv("KEEPSAKE_HOME", home, 1);
    ::unsetenv("KEEPSAKE_SETTINGS");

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
