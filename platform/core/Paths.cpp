/*
 * Works out the folders from the environment on each call, so a changed variable takes effect at
 * once. The config, data and cache folders go through xdgDirectory and then ensuredPrivate, which
 * lets a failure pass in silence. The temporary folder starts from the cache folder but must pass
 * stricter checks, and its claimed path is remembered per root until the process ends. When it is
 * refused, one entry point returns the reason and the other aborts.
 */
#include "platform/core/Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "platform/core/Console.h"
#include "platform/core/FileDescriptor.h"
#include "platform/core/TemporaryFolder.h"

namespace core {

namespace fs = std::filesystem;

namespace {
constexpr const char* kApplicationFolder = "keepsake";

// An empty variable counts as unset, so KEEPSAKE_HOME= overrides nothing.
std::optional<fs::path> environmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return fs::path(value);
}

bool homeOverridden() { return environmentPath("KEEPSAKE_HOME").has_value(); }

// XDG only honours absolute values; anything else means the default under the home.
fs::path xdgDirectory(const char* variable, const fs::path& fallbackUnderHome) {
    // With XDG_CACHE_HOME=/var/c the result is /var/c; with the relative value c, or with
    // KEEPSAKE_HOME set, it is .cache under home().
    if (!homeOverridden()) {
        if (auto value = environmentPath(variable); value && value->is_absolute()) return *value;
    }
    return Paths::home() / fallbackUnderHome;
}

// The application's own folders hold the user's links, history and identifiers: made for the
// owner alone whatever the umask, and an older, wider one of this user's is narrowed.
fs::path ensuredPrivate(const fs::path& directory) {
    std::error_code ignored;  // a folder that cannot be made fails later, where it is used
    // Makes the parents only. The last folder is left to mkdir with its explicit mode, so it is
    // never wider than 0700, even for a moment.
    fs::create_directories(directory.parent_path(), ignored);
    // Anything but EEXIST ends here: the folder is new, or it failed for a reason that a mode
    // change cannot mend.
    if (::mkdir(directory.c_str(), 0700) == 0 || errno != EEXIST) return directory;
    struct stat status {};
    // lstat does not follow a link, so a link in the folder's place fails S_ISDIR and its target
    // keeps its mode. A folder at 0755 has 0755 & 077 = 055 and is set to 0755 & 0700 = 0700; one
    // at 0500 is left alone.
    if (::lstat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & 077) != 0) {
        ::chmod(directory.c_str(), status.st_mode & 0700);
    }
    return directory;
}

// The value of XDG_PICTURES_DIR in user-dirs.dirs: "$HOME/..." or an absolute path, in
// double quotes with backslash escapes.
std::optional<fs::path> picturesFromUserDirs(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    // Each usable line replaces the one before, so the last wins; an unusable line leaves an
    // earlier result standing.
    std::optional<fs::path> found;
    while (std::getline(in, line)) {
        const std::string_view prefix = "XDG_PICTURES_DIR=\"";
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || !std::string_view(line).substr(start).starts_with(prefix)) continue;
        std::string value;
        bool closed = false;
        for (std::size_t i = start + prefix.size(); i < line.size(); ++i) {
            // A backslash makes the next character literal, so an escaped quote does not end the
            // value. One at the very end of the line has nothing to escape and is kept.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value.push_back(line[++i]);
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value.push_back(line[i]);
            }
        }
        if (!closed) continue;
        if (value.starts_with("$HOME")) {
            const std::string rest = value.substr(5);
            // Only a slash or nothing may follow: "$HOMEWARD" is not the home folder plus "WARD".
            if (!rest.empty() && rest.front() != '/') continue;
            // The leading slash has to go, because appending an absolute path would replace the
            // home. "$HOME/Art" leaves "/Art", then "Art", and gives Art under home; "$HOME" and
            // "$HOME/" both leave nothing and give home itself.
            const fs::path relative = fs::path(rest).relative_path();
            found = relative.empty() ? Paths::home() : Paths::home() / relative;
        } else if (value.starts_with('/')) {
            found = fs::path(value);
        }
    }
    return found;
}
}  // namespace

fs::path Paths::home() {
    // A relative override is resolved against the current directory, while a relative HOME is
    // passed over for the password database.
    if (auto override = environmentPath("KEEPSAKE_HOME")) return fs::absolute(*override);
    if (auto value = environmentPath("HOME"); value && value->is_absolute()) return *value;
    // getpwuid_r, since any thread may ask (the download queue asks for the temporary folder).
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        entry.pw_dir != nullptr) {
        return fs::path(entry.pw_dir);
    }
    return fs::path("/");
}

fs::path Paths::configHome() { return xdgDirectory("XDG_CONFIG_HOME", ".config"); }
fs::path Paths::dataHome() { return xdgDirectory("XDG_DATA_HOME", ".local/share"); }
fs::path Paths::cacheHome() { return xdgDirectory("XDG_CACHE_HOME", ".cache"); }

fs::path Paths::configDirectory() { return ensuredPrivate(configHome() / kApplicationFolder); }
fs::path Paths::dataDirectory() { return ensuredPrivate(dataHome() / kApplicationFolder); }
fs::path Paths::cacheDirectory() { return ensuredPrivate(cacheHome() / kApplicationFolder); }

fs::path Paths::picturesDirectory() {
    // Looked up under configHome(), so an overridden home brings its own user-dirs.dirs.
    if (auto pictures = picturesFromUserDirs(configHome() / "user-dirs.dirs")) return *pictures;
    return home() / "Pictures";
}

namespace {

// The shared root, private to this user: made mode 0700, refused when it is a link, not a
// folder, or another user's.
tl::expected<fs::path, std::string> privateTemporaryRoot() {
    const auto refuse = [](const fs::path& directory, const std::string& reason) {
        return tl::unexpected("refusing the temporary folder " + directory.string() + ": " + reason);
    };
    const fs::path directory = Paths::cacheDirectory() / "tmp";
    // An existing entry is no error yet; the checks below decide whether it will do.
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        return refuse(directory, std::string("cannot create it: ") + std::strerror(errno));
    }
    struct stat named {};
    if (::lstat(directory.c_str(), &named) != 0) {
        return refuse(directory, std::string("cannot inspect it: ") + std::strerror(errno));
    }
    if (S_ISLNK(named.st_mode)) return refuse(directory, "it is a symbolic link");
    if (!S_ISDIR(named.st_mode)) return refuse(directory, "it is not a directory");
    // Opened without following a link, so the mode change applies to the very folder checked.
    const FileDescriptor descriptor(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor) return refuse(directory, std::string("cannot open it: ") + std::strerror(errno));
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) {
        return refuse(directory, std::string("cannot inspect it: ") + std::strerror(errno));
    }
    // Device and inode together identify a folder, so a mismatch means the name led to something
    // else between lstat and open.
    if (status.st_dev != named.st_dev || status.st_ino != named.st_ino) {
        return refuse(directory, "it changed while being checked");
    }
    if (status.st_uid != ::geteuid()) return refuse(directory, "it belongs to another user");
    // An older folder may be too wide, and a strict umask may have taken owner bits from a new
    // one. fchmod ignores the umask, so both end at exactly 0700.
    if ((status.st_mode & 0777) != 0700 && ::fchmod(descriptor.get(), 0700) != 0) {
        return refuse(directory, std::string("cannot make it private: ") + std::strerror(errno));
    }
    return directory;
}
}  // namespace

tl::expected<std::string, std::string> Paths::checkedTemporaryDirectory() {
    auto refused = [](std::string why) -> tl::expected<std::string, std::string> {
        // One flag serves every refusal, so only the first is printed, whatever its reason; each
        // caller still gets its own error.
        static std::once_flag said;
        std::call_once(said, [&] { Console::print("❌ " + why); });
        return tl::unexpected(std::move(why));
    };
    // Checked on every call, also after the claim, so a root that has since gone bad is refused
    // even though its folder is in the map.
    const auto root = privateTemporaryRoot();
    if (!root) return refused(root.error());
    static std::mutex mutex;
    // Keyed by root, because a changed KEEPSAKE_HOME or XDG_CACHE_HOME leads to another one. Never
    // deleted, so it can still be used while statics are destroyed.
    static auto* claimed = new std::map<fs::path, std::string>();
    // Held across the claim, so threads that arrive together share one folder instead of claiming
    // one each.
    std::lock_guard lock(mutex);
    auto& folder = (*claimed)[*root];
    // Empty means not claimed yet. A failed claim leaves it empty, so the next call tries again.
    if (folder.empty()) {
        auto made = TemporaryFolder::claim(*root);
        if (!made) return refused("refusing the temporary folder " + root->string() + ": " + made.error());
        folder = made->string() + "/";
    }
    return folder;
}

// Ends the process when the folder is refused; a caller that can handle a refusal uses
// checkedTemporaryDirectory().
std::string Paths::temporaryDirectory() {
    auto folder = checkedTemporaryDirectory();
    if (!folder) {
        std::fprintf(stderr, "keepsake: %s\n", folder.error().c_str());
        std::abort();
    }
    return *folder;
}

}  // namespace core
