#include "platform/core/TemporaryFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>

#include <mutex>
#include <system_error>
#include <vector>

#include "platform/core/FileDescriptor.h"
#include "platform/core/Shutdown.h"

namespace core {

namespace fs = std::filesystem;

namespace {

// Held while sweeping and while a new folder is made and locked, so that no start removes
// a folder another start has just made.
constexpr const char* kSweepLock = ".lock";
constexpr const char* kRunPrefix = "run-";

FileDescriptor lockedFolder(const fs::path& folder) {
    FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (descriptor && ::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) descriptor.reset();
    return descriptor;
}

void sweep(const fs::path& root) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        const fs::path path = entry.path();
        if (path.filename() == kSweepLock) continue;
        if (entry.is_directory(error) && !entry.is_symlink(error)) {
            // The lock is ours only when the run that held it is gone.
            const FileDescriptor held = lockedFolder(path);
            if (held) fs::remove_all(path, error);
        } else {
            fs::remove(path, error);
        }
    }
}

std::string describe(const char* what, int error) { return std::string(what) + ": " + ::strerror(error); }

struct ClaimedFolder {
    fs::path path;
    FileDescriptor lock;
};

struct Claimed {
    std::mutex mutex;
    std::vector<ClaimedFolder> folders;
};

// Never destroyed: the removal runs late in the process's end.
Claimed& claimed() {
    static auto* folders = new Claimed();
    return *folders;
}

}  // namespace

tl::expected<fs::path, std::string> TemporaryFolder::claim(const fs::path& root) {
    const FileDescriptor sweepLock(::open((root / kSweepLock).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!sweepLock) return tl::unexpected(describe("cannot open its lock", errno));
    while (::flock(sweepLock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return tl::unexpected(describe("cannot take its lock", errno));
    }
    sweep(root);

    std::string pattern = (root / (std::string(kRunPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return tl::unexpected(describe("cannot make a folder in it", errno));
    FileDescriptor held = lockedFolder(pattern);
    if (!held) return tl::unexpected(describe("cannot lock a folder in it", errno));
    // Held until the folder is removed at the quit; the kernel lets the lock go however the
    // process ends, so a crashed run's folder is the next start's to sweep.
    Shutdown::install();
    auto& folders = claimed();
    std::lock_guard lock(folders.mutex);
    folders.folders.push_back({fs::path(pattern), std::move(held)});
    return fs::path(pattern);
}

void TemporaryFolder::removeClaimed() {
    std::vector<ClaimedFolder> folders;
    {
        auto& all = claimed();
        std::lock_guard lock(all.mutex);
        folders.swap(all.folders);
    }
    // Removed while still locked, so no start takes it for a dead run's meanwhile.
    std::error_code ignored;
    for (const auto& folder : folders) fs::remove_all(folder.path, ignored);
}

}  // namespace core
