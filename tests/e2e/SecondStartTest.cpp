// A second start for the same home, while the app runs, says so in one line and ends by
// itself; the running copy goes on.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <string>

#include "platform/core/Paths.h"
#include "tests/e2e/SaveChild.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

TEST(SecondStart, EndsByItselfWithOneLineWhileTheFirstCopyRuns) {
    const fs::path home = core::Paths::home() / "user";
    fs::create_directories(home);
    // Port 9 on loopback refuses at once, so the first copy prints its failed start and waits.
    testsupport::writeFile(home / "settings.json", R"({"backendBaseURL": "http://127.0.0.1:9/api/orvel"})");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KEEPSAKE_HOME", QString::fromStdString(home.string()));
    environment.insert("KEEPSAKE_SETTINGS", QString::fromStdString((home / "settings.json").string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");

    e2e::Child first(KEEPSAKE_APP_PATH, {}, environment);
    ASSERT_TRUE(first.isRunning());
    ASSERT_TRUE(first.waitForLine("Error: ")) << first.output();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(KEEPSAKE_APP_PATH, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput().toStdString(), "Keepsake is already running; bringing its window forward.\n");
    EXPECT_TRUE(first.isRunning());

    first.terminate();
    ASSERT_FALSE(first.isRunning());
}
