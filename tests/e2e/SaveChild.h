#pragma once

// What the whole-process save tests share: the app or the save driver in a child process,
// pointed at a local backend, and what such a child may leave behind.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/TestFiles.h"

namespace e2e {

inline constexpr int kLineTimeoutMs = 60'000;
// The built-in conversion, reading its input at the video's own pace (3 s for the sample),
// so that FFmpeg is surely still at work when its first progress arrives.
inline constexpr const char* kRealTimeConversion = "-re -i {input} -c:v h264 -c:a aac -strict experimental {output}";

// A program of the build in a child process, its standard output and error read line by line.
class Child {
public:
    Child(const char* program, const QStringList& arguments, const QProcessEnvironment& environment) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        started = process.waitForStarted(10'000);
    }
    ~Child() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(10'000);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool isRunning() const { return started && process.state() != QProcess::NotRunning; }
    pid_t pid() const { return static_cast<pid_t>(process.processId()); }
    const std::string& output() const { return received; }

    // The rest of the first line from here on that starts with `prefix`; none when the
    // program ends (or a minute passes) first.
    std::optional<std::string> waitForLine(const std::string& prefix) {
        while (true) {
            for (auto end = received.find('\n', scanned); end != std::string::npos; end = received.find('\n', scanned)) {
                const std::string line = received.substr(scanned, end - scanned);
                scanned = end + 1;
                if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
            }
            const bool running = isRunning();
            // A minute without output; a program that ended meanwhile is read to its end first.
            if (running && !process.waitForReadyRead(kLineTimeoutMs) && isRunning()) return std::nullopt;
            const auto more = process.readAll().toStdString();
            if (!running && more.empty()) return std::nullopt;
            received += more;
        }
    }

    void kill() {
        process.kill();
        process.waitForFinished(10'000);
    }
    void terminate() {
        process.terminate();
        process.waitForFinished(30'000);
    }
    // Waits for the end; the exit code, or -1 after a crash or a minute.
    int finish() {
        const bool ended = process.waitForFinished(kLineTimeoutMs);
        received += process.readAll().toStdString();
        return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private:
    QProcess process;
    bool started = false;
    std::string received;
    std::size_t scanned = 0;
};

// Where every run of this test's home has its temporary folder.
inline std::filesystem::path temporaryRoot() { return core::Paths::cacheHome() / "keepsake" / "tmp"; }

// Processes still running that name a path of this test's home: what a save started.
inline std::vector<std::string> processesOfThisHome() {
    std::vector<std::string> found;
    const std::string home = core::Paths::home().string();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == ::getpid()) continue;
        auto line = testsupport::readFile(entry.path() / "cmdline");
        if (!line || line->find(home) == std::string::npos) continue;
        std::replace(line->begin(), line->end(), '\0', ' ');
        found.push_back(name + ": " + *line);
    }
    return found;
}

// The settings of the app and the driver: this backend, and the library folder unless it is the default.
inline QProcessEnvironment environmentFor(const testsupport::LocalBackend& backend,
                                          const std::filesystem::path& libraryFolder) {
    const std::filesystem::path settings = core::Paths::home() / "settings.json";
    std::string folderSetting;
    if (libraryFolder != core::Paths::picturesDirectory() / "Keepsake")
        folderSetting = ", \"photoLibraryFolder\": \"" + libraryFolder.string() + "\"";
    testsupport::writeFile(settings, "{\"backendBaseURL\": \"" + backend.apiBaseUrl() + "\"" + folderSetting + "}");
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KEEPSAKE_SETTINGS", QString::fromStdString(settings.string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("SAVE_DRIVER_STOP");
    return environment;
}

// The driver's items ("photo:/media/photo.jpeg") with their paths on `backend`.
inline QStringList itemsOn(const testsupport::LocalBackend& backend, const std::vector<std::string>& items) {
    QStringList arguments;
    for (const auto& item : items) {
        const auto colon = item.find(':');
        arguments << QString::fromStdString(item.substr(0, colon + 1) + backend.url(item.substr(colon + 1)));
    }
    return arguments;
}

}  // namespace e2e
