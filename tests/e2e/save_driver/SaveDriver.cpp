// A headless save in a process of its own, for the tests that kill a save part-way:
//   save_driver [--command TEMPLATE] [--quit-on STATUS] ITEM...   ITEM = photo:URL | video:URL | convert:URL
// It starts as the app does (this run's temporary folder claimed, the photo library opened),
// saves the items through SaveManager and prints every step on the console: "temporary
// folder: PATH", "status: TEXT" (line feeds as \n) and "complete: 1" or "complete: 0".
// It quits when the save is complete or, with --quit-on, as soon as a status starts with
// STATUS (written as printed), as the app quits when its window is closed mid-save.
// SAVE_DRIVER_STOP names a moment where it stops and waits to be killed (StopPoints.h).
#include <QCoreApplication>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/Globals.h"
#include "app/saving/SaveManager.h"
#include "platform/core/Console.h"
#include "platform/core/Paths.h"
#include "platform/media/PhotoLibrary.h"
#include "tests/e2e/save_driver/StopPoints.h"

namespace {

std::string escaped(const std::string& text) {
    std::string line;
    for (char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
    return line;
}

std::optional<Media> item(const std::string& argument) {
    const auto colon = argument.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string kind = argument.substr(0, colon);
    const std::string url = argument.substr(colon + 1);
    if (kind == "photo") return Media{false, std::nullopt, url, std::nullopt};
    if (kind == "video") return Media{true, std::nullopt, url, false};
    if (kind == "convert") return Media{true, std::nullopt, url, true};
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::vector<Media> medias;
    std::optional<std::string> quitOn;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--command" && i + 1 < argc) {
            Globals::shared().conf.command = argv[++i];
        } else if (argument == "--quit-on" && i + 1 < argc) {
            quitOn = argv[++i];
        } else if (auto media = item(argument)) {
            medias.push_back(*media);
        } else {
            core::Console::print("usage: save_driver [--command TEMPLATE] [--quit-on STATUS] photo:URL|video:URL|convert:URL...");
            return 2;
        }
    }

    // What the app's start does before any save.
    const auto folder = core::Paths::checkedTemporaryDirectory();
    if (!folder) return 1;
    core::Console::print("temporary folder: " + *folder);
    auto& library = media::PhotoLibrary::shared();
    library.setAuthorizationStatus(media::PhotoAuthorizationStatus::authorized);

    int status = 1;
    auto& manager = SaveManager::shared();
    manager.onStatusUpdate = [&quitOn](const std::string& text) {
        core::Console::print("status: " + escaped(text));
        if (quitOn && escaped(text).rfind(*quitOn, 0) == 0) {
            quitOn.reset();
            core::Console::print("quit");
            QCoreApplication::quit();
        }
    };
    manager.onComplete = [&status](bool allSucceeded, std::vector<DownloadResult> results) {
        for (const auto& result : results)
            if (result.error) core::Console::print("error: " + result.error->errorDescription());
        core::Console::print(std::string("complete: ") + (allSucceeded ? "1" : "0"));
        savedriver::stopAtTheEnd();
        status = allSucceeded ? 0 : 1;
        QCoreApplication::quit();
    };
    manager.saveMedias(std::move(medias));
    QCoreApplication::exec();
    return status;
}
