#include "platform/services/UrlOpener.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <stop_token>
#include <system_error>
#include <utility>

#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/core/Url.h"
#include "platform/core/WorkerThreads.h"
#include "platform/services/ChildProcess.h"

namespace services {

namespace fs = std::filesystem;

namespace {

constexpr const char* kQueryProgram = "xdg-mime";

// The desktop tools read the same folders as core::Paths, so a private home is honoured.
std::vector<std::pair<std::string, std::string>> xdgEnvironment() {
    return {{"XDG_DATA_HOME", core::Paths::dataHome().string()},
            {"XDG_CONFIG_HOME", core::Paths::configHome().string()}};
}

// The scheme of an absolute URL in lower case, or none.
std::optional<std::string> schemeOf(const std::string& text) {
    const auto url = core::Url::parse(text);
    if (!url) return std::nullopt;
    std::string scheme = url->scheme();
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
    for (char& c : scheme) {
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') return std::nullopt;
        c = static_cast<char>(std::tolower(byte));
    }
    return scheme;
}

std::vector<fs::path> applicationFolders() {
    std::vector<fs::path> folders{core::Paths::dataHome() / "applications"};
    std::string dataDirs;
    if (const char* value = std::getenv("XDG_DATA_DIRS"); value != nullptr) dataDirs = value;
    if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
    std::stringstream list(dataDirs);
    std::string folder;
    while (std::getline(list, folder, ':')) {
        if (fs::path(folder).is_absolute()) folders.push_back(fs::path(folder) / "applications");
    }
    return folders;
}

// A desktop id names applications/ID, or a file in a subfolder whose relative path with
// '/' turned into '-' is the id ("kde-foo.desktop" may be kde/foo.desktop).
bool desktopFileExists(const std::string& id) {
    if (id.empty() || !id.ends_with(".desktop") || id.find('/') != std::string::npos) return false;
    const auto folders = applicationFolders();
    std::error_code error;
    for (const auto& folder : folders) {
        if (fs::is_regular_file(folder / id, error)) return true;
    }
    for (const auto& folder : folders) {
        if (!fs::is_directory(folder, error)) continue;
        fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
            std::error_code entryError;  // a broken entry must not end the walk
            if (walk.depth() == 0 && !walk->is_directory(entryError)) continue;
            std::string relative = walk->path().lexically_relative(folder).string();
            std::replace(relative.begin(), relative.end(), '/', '-');
            if (relative == id && walk->is_regular_file(entryError)) return true;
        }
    }
    return false;
}

// The first desktop id of xdg-mime's answer ("a.desktop" or "a.desktop;b.desktop;").
std::string firstDesktopId(const std::string& output) {
    const std::string line = output.substr(0, output.find('\n'));
    std::string id = line.substr(0, line.find(';'));
    const auto first = id.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    id = id.substr(first);
    return id.substr(0, id.find_last_not_of(" \t\r") + 1);
}

}  // namespace

const UrlOpener& UrlOpener::shared() {
    static const UrlOpener opener(core::Settings::shared().text("urlOpenerProgram", "xdg-open"));
    return opener;
}

UrlOpener::UrlOpener(std::string program) : program(std::move(program)) {}

void UrlOpener::open(const std::string& url, Completion completion) const {
    auto finish = [completion = std::move(completion)](bool success) {
        if (completion) core::MainQueue::async([completion, success] { completion(success); });
    };
    if (!schemeOf(url)) {
        core::Console::print("⚠️ URL not opened: not an absolute URL");
        finish(false);
        return;
    }
    // The opener may wait for the program it starts, so it gets a thread of its own. A quit
    // does not wait for it: the opener and what it opened run on by themselves.
    std::stop_source quit;
    auto work = [program = program, url, finish = std::move(finish), stop = quit.get_token()] {
        ChildProcess::Options options;
        options.environment = xdgEnvironment();
        options.captureOutput = false;  // a browser started by the opener inherits its output
        options.stop = stop;
        options.leaveRunningOnStop = true;
        const auto outcome = ChildProcess::run(program, {url}, options);
        if (outcome.stopped) return;
        if (!outcome.started) {
            core::Console::print("❌ URL opener could not be started: " + program);
        } else if (outcome.exitCode != 0) {
            core::Console::print("⚠️ URL opener failed with exit code " + std::to_string(outcome.exitCode));
        }
        finish(outcome.exitCode == 0);
    };
    core::WorkerThreads::start(std::move(work), [quit]() mutable { quit.request_stop(); });
}

bool UrlOpener::canOpen(const std::string& url, std::stop_token stop) const {
    const auto scheme = schemeOf(url);
    if (!scheme) return false;
    ChildProcess::Options options;
    options.environment = xdgEnvironment();
    options.timeoutMilliseconds = kQueryTimeoutMilliseconds;
    options.stop = std::move(stop);
    const auto outcome = ChildProcess::run(kQueryProgram, {"query", "default", "x-scheme-handler/" + *scheme}, options);
    if (outcome.exitCode != 0) return false;
    return desktopFileExists(firstDesktopId(outcome.output));
}

}  // namespace services
