#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace core {

// Where the application keeps its files. KEEPSAKE_HOME, when set, stands in for the home
// folder and for every XDG variable, so tests never touch a real home.
class Paths {
public:
    static std::filesystem::path home();
    // XDG base directories with their defaults (an unset, empty or relative value means the default).
    static std::filesystem::path configHome();
    static std::filesystem::path dataHome();
    static std::filesystem::path cacheHome();
    // The application's own folders under them ("keepsake"); created on demand, mode 0700.
    static std::filesystem::path configDirectory();
    static std::filesystem::path dataDirectory();
    static std::filesystem::path cacheDirectory();
    // The user's Pictures folder (user-dirs.dirs, else ~/Pictures); not created.
    static std::filesystem::path picturesDirectory();
    // This process's temporary folder, with a trailing slash: a folder of its own inside
    // <cache>/keepsake/tmp/ (mode 0700, checked to belong to this user), claimed on the first
    // call, which also clears what dead runs left there (core::TemporaryFolder).
    static std::string temporaryDirectory();
    // The same folder, or why it is refused (a link, not a folder, another user's, not to be
    // made private); the refusal is printed on the console once.
    static tl::expected<std::string, std::string> checkedTemporaryDirectory();
};

}  // namespace core
