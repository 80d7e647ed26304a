/*
 * Checks which URLs can be opened and what happens when one is passed to an external opener
 * program. Most tests that open a URL name the program in a settings file, which has to be in
 * place before open() is called. A recording script leaves its arguments and environment in files
 * beside itself and exits with a chosen code, and the tests compare these files with the
 * completion's result and the console. The completion arrives through the event loop, so waiting
 * for it means running that loop.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/MainQueue.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "platform/core/testing/QtMessageCapture.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/services/UrlOpener.h"
#include "tests/support/BlockingProgram.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;
using services::UrlOpener;

using testsupport::readFile;
using testsupport::writeFile;

namespace {

fs::path home() { return core::Paths::home(); }

// Points the setting at a script that records its arguments and the data home it was given,
// then exits with the code in "opener.exit".
fs::path useRecordingOpener() {
    const fs::path script = home() / "bin" / "opener";
    // printf repeats its format for each argument, so a URL split at a space would be recorded as
    // [a][b], not as [a b].
    writeFile(script,
              "#!/bin/sh\n"
              "dir=$(dirname \"$0\")\n"
              "printf '[%s]' \"$@\" > \"$dir/opener.args\"\n"
              "printf '%s' \"$XDG_DATA_HOME\" > \"$dir/opener.datahome\"\n"
              "exit \"$(cat \"$dir/opener.exit\")\"\n");
    ::chmod(script.c_str(), 0755);
    const fs::path settings = home() / "opener-settings.json";
    writeFile(settings, "{\"urlOpenerProgram\": \"" + script.string() + "\"}");
    ::setenv("KEEPSAKE_SETTINGS", settings.c_str(), 1);
    // The folder in which the caller finds the script's records. The caller must also write
    // opener.exit here before opening a URL, as the script reads its exit code from it.
    return script.parent_path();
}

// What the completion reported. The other two fields mean something only once done is set.
struct Opened {
    bool done = false;
    bool success = false;
    bool onMainThread = false;
};

// Turns the asynchronous open() into a blocking call by running the loop until the completion has
// come. The thread is checked inside the completion, since it is the completion's own thread that
// matters.
Opened openAndWait(const std::string& url) {
    Opened opened;
    UrlOpener::shared().open(url, [&opened](bool success) {
        opened = {true, success, core::MainQueue::isMainThread()};
    });
    EXPECT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return opened.done; }));
    return opened;
}

}  // namespace

TEST(UrlOpener, CanOpenOnlySchemesWhoseHandlerIsInstalled) {
    const fs::path applications = core::Paths::dataHome() / "applications";
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Handler\nExec=true %u\n";
    writeFile(applications / "keepsake-handler.desktop", entry);
    // A desktop file in a subfolder is known by its path with dashes for slashes:
    // vendor/handler.desktop is listed below as vendor-handler.desktop.
    writeFile(applications / "vendor" / "handler.desktop", entry);
    // For mailto only the first of the two listed handlers exists, and one is enough. The ghost
    // scheme names a desktop file that is not written, so being listed alone does not make it
    // openable.
    writeFile(core::Paths::configHome() / "mimeapps.list",
              "[Default Applications]\n"
              "x-scheme-handler/keepsake-test=keepsake-handler.desktop\n"
              "x-scheme-handler/mailto=keepsake-handler.desktop;other.desktop;\n"
              "x-scheme-handler/nested=vendor-handler.desktop\n"
              "x-scheme-handler/ghost=missing-handler.desktop\n");

    struct Case {
        const char* url;
        bool canOpen;
    };
    // Schemes are compared without regard to case, so KEEPSAKE-TEST finds the lower-case entry.
    const Case cases[] = {
        {"keepsake-test://anything", true},
        {"KEEPSAKE-TEST://upper-case-scheme", true},
        {"mailto:support@example.org?subject=Hi", true},
        {"nested://a-desktop-file-in-a-subfolder", true},
        {"ghost://registered-but-no-desktop-file", false},
        {"keepsake-unknown-scheme://nobody", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(UrlOpener::shared().canOpen(c.url), c.canOpen);
    }
}

// The console is part of the behaviour: a link that opens prints nothing, a failed opener one
// line of ours, and Qt never adds its own.
TEST(UrlOpener, OpenRunsTheOpenerWithTheUrlAsOneArgument) {
    const fs::path bin = useRecordingOpener();
    struct Case {
        const char* url;
        int exitCode;
        bool success;
        std::vector<std::string> console;
    };
    // The first URL holds characters that a shell would act on. If it were decoded and run through
    // a shell, the substitution would create a file named pwned, which is looked for at the end.
    const Case cases[] = {
        {"https://example.org/post?id=1&x=$(touch%20pwned);'q'", 0, true, {}},
        {"mailto:support@example.org?subject=Feedback&body=%0A%0A---", 0, true, {}},
        {"googlegmail://co?to=a@b.c", 3, false, {"⚠️ URL opener failed with exit code 3"}},  // xdg-open: no handler
        {"https://example.org/", 4, false, {"⚠️ URL opener failed with exit code 4"}},  // the handler failed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Without this, a case whose opener did not run could be judged by the record of the case
        // before it.
        fs::remove(bin / "opener.args");
        writeFile(bin / "opener.exit", std::to_string(c.exitCode));
        core::testing::ConsoleCapture console;
        core::testing::QtMessageCapture qtMessages;
        const Opened opened = openAndWait(c.url);
        EXPECT_EQ(opened.success, c.success);
        EXPECT_TRUE(opened.onMainThread);
        // A single pair of brackets around the whole URL shows that it arrived unaltered and as
        // one argument.
        EXPECT_EQ(readFile(bin / "opener.args"), "[" + std::string(c.url) + "]");
        // The opener gets the application's own data home, so that it looks for handlers where
        // canOpen() does.
        EXPECT_EQ(readFile(bin / "opener.datahome"), core::Paths::dataHome().string());
        EXPECT_EQ(console.lines(), c.console);
        EXPECT_EQ(qtMessages.messages(), std::vector<std::string>{});
    }
    EXPECT_FALSE(fs::exists(home() / "pwned"));
    EXPECT_FALSE(fs::exists(bin / "pwned"));
}

TEST(UrlOpener, OpenFailsWithoutRunningAnythingForATextThatIsNotAnAbsoluteUrl) {
    const fs::path bin = useRecordingOpener();
    // With exit code 0 the script would report success if it did run, so a failure here can only
    // come from the text being refused beforehand.
    writeFile(bin / "opener.exit", "0");
    // A leading dash could be taken by the opener for an option, and a scheme may not contain a
    // space.
    for (const char* text : {"", "relative/path", "-x", "has space://x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(openAndWait(text).success);
        EXPECT_FALSE(fs::exists(bin / "opener.args"));
    }
}

// There is no process whose end could be reported, yet the completion still has to come, with
// false, or the wait would run out.
TEST(UrlOpener, OpenFailsWhenTheOpenerCannotBeStarted) {
    const fs::path settings = home() / "opener-settings.json";
    writeFile(settings, "{\"urlOpenerProgram\": \"" + (home() / "no-such-opener").string() + "\"}");
    ::setenv("KEEPSAKE_SETTINGS", settings.c_str(), 1);
    EXPECT_FALSE(openAndWait("https://example.org/").success);
}

// xdg-open may wait for as long as the browser it started stays open: a quit leaves both to
// run on by themselves, as any desktop application would.
TEST(UrlOpener, AQuitDoesNotWaitForTheOpener) {
    testsupport::BlockingProgram opener(home() / "bin", "xdg-open");
    bool completed = false;
    UrlOpener::shared().open("https://example.org/", [&completed](bool) { completed = true; });
    // The quit is tried only once the program has started. Before that it would prove nothing
    // about a running opener.
    const auto runs = opener.waitForRuns(1);
    ASSERT_TRUE(runs);
    EXPECT_TRUE(opener.quitDoesNotWait());
    // Still running after the quit, so it was neither waited for nor ended.
    EXPECT_TRUE(testsupport::BlockingProgram::isRunning(runs->front()));
    opener.release();
    core::testing::RunLoop::current().runUntilIdle();
    // The quit let go of the opener, so its end no longer reaches the completion, even with the
    // loop running.
    EXPECT_FALSE(completed);
}
