// A launcher's log reader may go away while the app runs: its console lines are then lost,
// and the app runs on. Early in a start without a message bus no library has yet made a broken
// pipe harmless, so the first line the app prints is where it would die.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/core/FileDescriptor.h"
#include "platform/core/Paths.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

TEST(UnreadOutput, AStartWhoseOutputNobodyReadsRunsOn) {
    // The app's first request arrives here once its start, and the lines it prints, are behind it.
    QTcpServer backend;
    ASSERT_TRUE(backend.listen(QHostAddress::LocalHost));
    const fs::path home = core::Paths::home() / "user";
    const fs::path runtime = core::Paths::home() / "runtime-without-bus";
    fs::create_directories(home);
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    testsupport::writeFile(home / "settings.json", "{\"backendBaseURL\": \"http://127.0.0.1:" +
                                                       std::to_string(backend.serverPort()) + "/api/orvel\"}");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    environment.insert("KEEPSAKE_HOME", QString::fromStdString(home.string()));
    environment.insert("KEEPSAKE_SETTINGS", QString::fromStdString((home / "settings.json").string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");

    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const core::FileDescriptor unread(ends[1]);
    QProcess app;
    app.setProcessEnvironment(environment);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.setStandardErrorFile(QProcess::nullDevice());
    // As a launcher starts it: a broken pipe at its default action, which QProcess would
    // otherwise hand on ignored.
    app.setChildProcessModifier([output = unread.get()] {
        ::dup2(output, STDOUT_FILENO);
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &defaults, nullptr);
    });
    app.start(KEEPSAKE_APP_PATH, {});
    ASSERT_TRUE(app.waitForStarted(10000));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!backend.hasPendingConnections() && app.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < deadline) {
        if (!backend.waitForNewConnection(50)) app.waitForFinished(50);
    }
    EXPECT_TRUE(backend.hasPendingConnections());
    EXPECT_EQ(app.state(), QProcess::Running) << (app.exitStatus() == QProcess::CrashExit ? "killed" : "ended")
                                              << " with " << app.exitCode();
    app.terminate();
    app.waitForFinished(10000);
}
