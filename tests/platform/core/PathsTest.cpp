#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/core/Paths.h"

namespace fs = std::filesystem;
using core::Paths;

namespace {
void setOrUnset(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}
}  // namespace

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
    EXPECT_FALSE(fs::exists(home / "Pictures"));
}

TEST(Paths, TemporaryFolderIsPrivateAndEndsWithASlash) {
    const std::string folder = Paths::temporaryDirectory();
    EXPECT_EQ(folder, (Paths::cacheHome() / "keepsake" / "tmp").string() + "/");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(Paths::temporaryDirectory(), folder);
}

TEST(Paths, APremadeOpenTemporaryFolderIsTightened) {
    const fs::path folder = Paths::cacheHome() / "keepsake" / "tmp";
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(Paths::temporaryDirectory(), folder.string() + "/");
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(PathsDeathTest, ASymbolicLinkInPlaceOfTheTemporaryFolderIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path folder = Paths::cacheHome() / "keepsake" / "tmp";
    fs::create_directories(folder.parent_path());
    fs::create_directory_symlink("/tmp", folder);
    EXPECT_DEATH(Paths::temporaryDirectory(), "refusing the temporary folder .*symbolic link");
}
