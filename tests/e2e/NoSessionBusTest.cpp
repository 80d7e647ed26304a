// A start in a session without a message bus must not leave one behind: libdbus autolaunches
// a dbus-daemon (through dbus-launch and the X display) that outlives the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/services/UrlOpener.h"
#include "tests/e2e/SaveChild.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// A private X server on a display it picks itself; it goes with this process.
class PrivateXServer {
public:
    PrivateXServer() {
        // Each early return below leaves display empty, which both tests take as the cue to skip
        // rather than fail.
        const QString program = QStandardPaths::findExecutable("Xvfb");
        if (program.isEmpty()) return;
        // Runs in the child before exec, and the setting survives exec: if the test dies without
        // reaching the destructor, the kernel still ends the server.
        server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // Descriptor 1 is the pipe QProcess reads, so the server reports its chosen number there:
        // "99\n" is trimmed and becomes ":99".
        server.start(program, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x960x24"});
        if (!server.waitForStarted(10000)) return;
        // Output may arrive in pieces, so this waits for a whole line; it gives up when the server
        // ends or stays silent for 30 s.
        while (!server.canReadLine() && server.waitForReadyRead(30000)) {
        }
        const QString number = QString::fromUtf8(server.readLine()).trimmed();
        if (!number.isEmpty()) display = ":" + number;
    }
    ~PrivateXServer() {
        server.terminate();
        server.waitForFinished(10000);
    }
    QString display;

private:
    QProcess server;
};

// The processes still running with `marker` in their environment.
std::vector<int> processesMarked(const std::string& marker) {
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes; skipping entries such as "self" also keeps std::stoi
        // below from throwing.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // environ shows what a process was given at exec, so a daemon that detached from its
        // parent is still found by the marker it inherited. A process may end between the listing
        // and this read, hence the check for no content.
        const auto environment = testsupport::readFile(entry.path() / "environ");
        if (environment && environment->find(marker) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

}  // namespace

TEST(NoSessionBus, StartingAndQuittingLeavesNoBusBehind) {
    if (QStandardPaths::findExecutable("dbus-launch").isEmpty()) GTEST_SKIP() << "nothing here could autolaunch a bus";
    PrivateXServer x;
    if (x.display.isEmpty()) GTEST_SKIP() << "no Xvfb to show the window in";

    const fs::path home = core::Paths::home() / "user";
    const fs::path runtime = core::Paths::home() / "runtime";
    fs::create_directories(home);
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    // Port 9 on loopback refuses at once, so the splash reports its failure from the event loop.
    testsupport::writeFile(home / "settings.json", R"({"backendBaseURL": "http://127.0.0.1:9/api/orvel"})");
    const std::string marker = "KEEPSAKE_BUS_TEST_MARK=" + home.string();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without the address, libdbus tries the socket "bus" in XDG_RUNTIME_DIR, and the fresh folder
    // has none. Autolaunch is then what remains, and the DISPLAY set below makes it possible.
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    environment.insert("HOME", QString::fromStdString(home.string()));
    environment.insert("KEEPSAKE_HOME", QString::fromStdString(home.string()));
    environment.insert("KEEPSAKE_SETTINGS", QString::fromStdString((home / "settings.json").string()));
    environment.insert("DISPLAY", x.display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("KEEPSAKE_BUS_TEST_MARK", QString::fromStdString(home.string()));

    e2e::Child app(KEEPSAKE_APP_PATH, {}, environment);
    ASSERT_TRUE(app.isRunning());
    // Waiting for this line lets the start get as far as the event loop before the quit. output()
    // keeps lines already scanned, so the next check finds its message even if it was printed
    // earlier.
    EXPECT_TRUE(app.waitForLine("Error: ")) << app.output();
    EXPECT_NE(app.output().find("⚠️ Screen saver not inhibited: no session bus"), std::string::npos) << app.output();
    app.terminate();
    // The app carries the marker itself, so it must have ended before the scan or it would be
    // counted as left behind.
    ASSERT_FALSE(app.isRunning());

    const auto left = processesMarked(marker);
    // Killed before the expectation, so that a failing run does not leave its daemons on the
    // machine.
    for (const int pid : left) ::kill(pid, SIGTERM);
    EXPECT_TRUE(left.empty()) << left.size() << " processes of the start still run";
    // dbus-launch records an autolaunched bus under HOME, so this also catches one that has
    // already ended.
    EXPECT_FALSE(fs::exists(home / ".dbus" / "session-bus"));
}

// The programs the app starts must not autolaunch one either: xdg-mime's desktop detection
// asks dbus-send, and an opener may do the same.
TEST(NoSessionBus, HandlerQueriesAndOpenersLeaveNoBusBehind) {
    if (QStandardPaths::findExecutable("dbus-launch").isEmpty()) GTEST_SKIP() << "nothing here could autolaunch a bus";
    PrivateXServer x;
    if (x.display.isEmpty()) GTEST_SKIP() << "no Xvfb to autolaunch on";

    const fs::path home = core::Paths::home() / "user";
    const fs::path runtime = core::Paths::home() / "runtime";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const fs::path opener = home / "opener";
    // The script writes its file only after dbus-send has returned, whatever the exit status, so
    // the file proves that a bus was really asked for.
    testsupport::writeFile(opener,
                           "#!/bin/sh\n"
                           "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                           "org.freedesktop.DBus.GetId >/dev/null 2>&1\n"
                           "echo $? > \"$(dirname \"$0\")/opener.ran\"\n");
    ::chmod(opener.c_str(), 0755);
    testsupport::writeFile(home / "settings.json", "{\"urlOpenerProgram\": \"" + opener.string() + "\"}");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("KEEPSAKE_SETTINGS", (home / "settings.json").c_str(), 1);
    ::setenv("DISPLAY", x.display.toLocal8Bit().constData(), 1);
    ::setenv("KEEPSAKE_BUS_TEST_MARK", home.c_str(), 1);

    // This code runs in the test process, so the variables are set on the process itself, for the
    // programs it starts to inherit.
    const auto& urls = services::UrlOpener::shared();
    EXPECT_FALSE(urls.canOpen("keepsake-unknown-scheme://nobody"));
    bool opened = false;
    // The callback's result is ignored; what counts is that it arrives, which needs the run loop
    // below to turn.
    urls.open("https://example.org/", [&opened](bool) { opened = true; });
    EXPECT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return opened; }));
    EXPECT_TRUE(fs::exists(home / "opener.ran"));

    // This process is not matched: setenv does not alter the environ the kernel shows for it. The
    // X server is not either, as it started before the marker was set.
    const auto left = processesMarked("KEEPSAKE_BUS_TEST_MARK=" + home.string());
    for (const int pid : left) ::kill(pid, SIGTERM);
    EXPECT_TRUE(left.empty()) << left.size() << " processes of the queries still run";
    EXPECT_FALSE(fs::exists(home / ".dbus" / "session-bus"));
}
