/*
 * Checks which folders Paths derives from the environment and from user-dirs.dirs, and how it
 * treats the temporary folder. The temporary-folder tests work on one root,
 * cacheHome()/keepsake/tmp, and those that need it in a special state prepare it before they ask
 * for a folder, because that call checks, narrows and clears it. To get the leftovers of a killed
 * run, one test starts this program again with only the disabled KilledRun test, which prints its
 * folder and kills itself.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/FileDescriptor.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/ConsoleCapture.h"

namespace fs = std::filesystem;
using core::Paths;

namespace {
void setOrUnset(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

// lstat describes a symbolic link itself and not its target. The mask keeps the permission bits
// with setuid, setgid and sticky and drops the file type.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}
}  // namespace

// An empty or relative XDG value falls back to the default under the home folder. XDG_CACHE_HOME
// is relative here, so the cache is .cache under home in every row, while the absolute
// XDG_DATA_HOME holds until the last row sets KEEPSAKE_HOME.
TEST(Paths, XdgVariablesNeedAnAbsoluteValueAndTheTestHomeReplacesThemAll) {
    struct Case {
        std::optional<std::string> keepsakeHome, xdgConfig;
        fs::path config;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "/home/user/.config"},
        {std::nullopt, "", "/home/user/.config"},
        {std::nullopt, "relative/config", "/home/user/.config"},
        {std::nullopt, "/srv/config", "/srv/config"},
        {"/tmp/t", "/srv/config", "/tmp/t/.config"},
    };
    ::setenv("HOME", "/home/user", 1);
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    ::setenv("XDG_CACHE_HOME", "cache", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        setOrUnset("KEEPSAKE_HOME", c.keepsakeHome);
        setOrUnset("XDG_CONFIG_HOME", c.xdgConfig);
        const fs::path home = c.keepsakeHome ? fs::path(*c.keepsakeHome) : fs::path("/home/user");
        EXPECT_EQ(Paths::home(), home);
        EXPECT_EQ(Paths::configHome(), c.config);
        EXPECT_EQ(Paths::dataHome(), c.keepsakeHome ? home / ".local/share" : fs::path("/srv/data"));
        EXPECT_EQ(Paths::cacheHome(), home / ".cache");
    }
}

TEST(Paths, ApplicationFoldersAreMadeUnderTheXdgFolders) {
    EXPECT_EQ(Paths::configDirectory(), Paths::configHome() / "keepsake");
    EXPECT_EQ(Paths::dataDirectory(), Paths::dataHome() / "keepsake");
    EXPECT_EQ(Paths::cacheDirectory(), Paths::cacheHome() / "keepsake");
    for (const auto& folder : {Paths::configDirectory(), Paths::dataDirectory(), Paths::cacheDirectory()}) {
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    }
}

// $HOME and backslash escapes inside the quotes are resolved; a relative or unclosed value counts
// as none. "$HOME/" has to give the home folder without the closing slash, since fs::path compares
// the two as different.
TEST(Paths, PicturesComeFromUserDirsElseTheHomesPictures) {
    struct Case {
        std::optional<std::string> userDirs;
        fs::path expected;
    };
    const fs::path home = Paths::home();
    const Case cases[] = {
        {std::nullopt, home / "Pictures"},
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home / "Bilder"},
        {"# comment\n  XDG_PICTURES_DIR=\"/media/photos/My \\\"Best\\\"\"\n", "/media/photos/My \"Best\""},
        {"XDG_PICTURES_DIR=\"relative\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", home},
        {"XDG_PICTURES_DIR=\"$HOME/unclosed\n", home / "Pictures"},
    };
    const fs::path file = Paths::configHome() / "user-dirs.dirs";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        fs::remove(file);
        if (c.userDirs) {
            fs::create_directories(file.parent_path());
            std::ofstream(file) << *c.userDirs;
        }
        EXPECT_EQ(Paths::picturesDirectory(), c.expected);
    }
    // The fallback is only a name: asking for it creates nothing.
    EXPECT_FALSE(fs::exists(home / "Pictures"));
}

TEST(Paths, TemporaryFolderIsThisProcesssOwnInsideAPrivateRoot) {
    const fs::path root = Paths::cacheHome() / "keepsake" / "tmp";
    const std::string folder = Paths::temporaryDirectory();
    ASSERT_TRUE(folder.ends_with("/"));
    EXPECT_EQ(fs::path(folder).parent_path().parent_path(), root);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(Paths::temporaryDirectory(), folder);
}

TEST(Paths, APremadeOpenTemporaryFolderIsTightened) {
    const fs::path root = Paths::cacheHome() / "keepsake" / "tmp";
    fs::create_directories(root);
    // Set explicitly, because the mode that create_directories gives depends on the umask.
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    EXPECT_EQ(fs::path(Paths::temporaryDirectory()).parent_path().parent_path(), root);
    EXPECT_EQ(modeOf(root), 0700u);
}

// Run in a child process by the test below: leaves a download behind, as a killed run does.
TEST(Paths, DISABLED_KilledRun) {
    std::ofstream(Paths::temporaryDirectory() + "download-Ab12Cd") << "partial body";
    std::printf("left %s\n", Paths::temporaryDirectory().c_str());
    // SIGKILL discards what stdio still buffers, and the parent test needs this line.
    std::fflush(stdout);
    ::raise(SIGKILL);
}

TEST(Paths, AStartClearsWhatDeadRunsLeftAndSparesRunsStillGoing) {
    const fs::path root = Paths::cacheHome() / "keepsake" / "tmp";
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=Paths.DISABLED_KilledRun"});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    const std::string output = child.readAllStandardOutput().toStdString();
    const auto at = output.find("left ");
    ASSERT_NE(at, std::string::npos) << output;
    // "left " is five characters long: with it at 10 and the newline at 30, the path starts at 15
    // and has 30 - 10 - 5 = 15 characters.
    const fs::path killed = output.substr(at + 5, output.find('\n', at) - at - 5);
    ASSERT_TRUE(fs::exists(killed / "download-Ab12Cd"));

    // Loose files of a layout without run folders, and a run that is still going.
    std::ofstream(root / "download-Xy34Zw") << "old";
    std::ofstream(root / "parlo_3.jpeg") << "old";
    const fs::path live = root / "run-live";
    fs::create_directories(live);
    std::ofstream(live / "parlo.jpeg") << "in work";
    const core::FileDescriptor liveLock(::open(live.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The lock marks the folder as in use. It goes when its descriptor is closed, so liveLock has
    // to stay open until the root has been listed; it conflicts even with a separate open of the
    // same folder in this process.
    ASSERT_EQ(::flock(liveLock.get(), LOCK_EX | LOCK_NB), 0);

    // This call does the clearing, so it follows all of the setup. parent_path drops the closing
    // slash, with which filename() below would be empty.
    const fs::path mine = fs::path(Paths::temporaryDirectory()).parent_path();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root)) left.push_back(entry.path().filename().string());
    std::vector<std::string> expected{".lock", "run-live", mine.filename().string()};
    std::sort(left.begin(), left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(fs::exists(live / "parlo.jpeg"));
}

TEST(PathsDeathTest, ASymbolicLinkInPlaceOfTheTemporaryFolderIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path folder = Paths::cacheHome() / "keepsake" / "tmp";
    fs::create_directories(folder.parent_path());
    fs::create_directory_symlink("/tmp", folder);
    EXPECT_DEATH(Paths::temporaryDirectory(), "refusing the temporary folder .*symbolic link");
}

// Where temporaryDirectory ends the process, checkedTemporaryDirectory returns the reason. Both
// calls have to return it, but the console gets it once; the link points to the user's own home
// and is refused all the same.
TEST(Paths, ARefusedTemporaryFolderIsReportedAndSaidOnce) {
    const fs::path root = Paths::cacheHome() / "keepsake" / "tmp";
    fs::create_directories(root.parent_path());
    fs::create_directory_symlink(Paths::home(), root);
    const std::string reason = "refusing the temporary folder " + root.string() + ": it is a symbolic link";
    core::testing::ConsoleCapture console;
    for (int call = 0; call < 2; ++call) {
        const auto folder = Paths::checkedTemporaryDirectory();
        ASSERT_FALSE(folder.has_value());
        EXPECT_EQ(folder.error(), reason);
    }
    EXPECT_EQ(console.lines(), std::vector<std::string>{"❌ " + reason});
}
