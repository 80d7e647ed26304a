// Drives the save pipeline once, in real time, for the whole-process comparisons of run.sh.
//   save_probe save photo:URL|video:URL...   saves the items through SaveManager
//   save_probe convert FILE                  converts FILE through SaveManager::convertVideo
// Exits 0 when everything succeeded; prints the wall time of the work in milliseconds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/saving/SaveManager.h"
#include "platform/core/MainQueue.h"
#include "platform/media/PhotoLibrary.h"

namespace {

int save(const std::vector<std::string>& items) {
    std::vector<Media> medias;
    for (const auto& item : items) {
        const bool isVideo = item.starts_with("video:");
        medias.push_back(Media{isVideo, std::nullopt, item.substr(item.find(':') + 1), false});
    }
    media::PhotoLibrary::shared().setAuthorizationStatus(media::PhotoAuthorizationStatus::authorized);
    int status = 1;
    auto& manager = SaveManager::shared();
    // Set before saveMedias starts the work. It writes to the local status by reference, which is
    // valid because exec keeps this function on the stack until quit.
    manager.onComplete = [&status](bool allSucceeded, std::vector<DownloadResult> results) {
        for (const auto& result : results) {
            if (result.error) std::fprintf(stderr, "%s\n", result.error->errorDescription().c_str());
        }
        status = allSucceeded ? 0 : 1;
        QCoreApplication::quit();
    };
    manager.saveMedias(std::move(medias));
    QCoreApplication::exec();
    return status;
}

int convert(const std::string& file) {
    int status = 1;
    SaveManager::shared().convertVideo(file, [&status](std::optional<std::string> output, std::optional<DownloadError> error) {
        if (error) std::fprintf(stderr, "%s\n", error->errorDescription().c_str());
        status = output ? 0 : 1;
        // Queued, not called directly: a quit made before exec has started would have no effect,
        // and the program would then hang. From the queue it runs once the loop is turning.
        core::MainQueue::async([] { QCoreApplication::quit(); });
    });
    QCoreApplication::exec();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: save_probe save photo:URL|video:URL... | save_probe convert FILE\n");
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    // Started after the application object exists, so Qt's start-up is not in the printed time.
    QElapsedTimer timer;
    timer.start();
    // Any command other than "convert" is handled as a save. Converting uses the first argument
    // and ignores the rest.
    const int status = command == "convert" ? convert(arguments.front()) : save(arguments);
    std::printf("%lld\n", static_cast<long long>(timer.elapsed()));
    return status;
}
