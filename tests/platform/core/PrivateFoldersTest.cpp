// The application's folders hold saved links, the history and identifiers: whatever the umask,
// nobody but the owner can list or read them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"

using core::Paths;

namespace {
unsigned modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}
}  // namespace

TEST(PrivateFolders, AreMadeForTheOwnerAloneUnderAnOpenUmask) {
    const mode_t previous = ::umask(022);
    const auto config = Paths::configDirectory();
    const auto data = Paths::dataDirectory();
    const auto cache = Paths::cacheDirectory();
    core::UserDefaults::standard().setText("saved", "https://example.com/p/1");
    ::umask(previous);

    for (const auto& folder : {config, data, cache}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(modeOf(folder), 0700u);
    }
    // The parents are the user's XDG folders, not ours to narrow.
    EXPECT_EQ(modeOf(Paths::configHome()), 0755u);
}

TEST(PrivateFolders, AnOlderOpenFolderIsNarrowed) {
    const auto folder = Paths::dataHome() / "keepsake";
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(Paths::dataDirectory(), folder);
    EXPECT_EQ(modeOf(folder), 0700u);
}
