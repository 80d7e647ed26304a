/*
 * Takes media items one after another through download, conversion where asked for, and the write
 * to the photo library, and gathers one result for each. saveMedias settles the permission,
 * startRun picks the path for one item or for a list, and both paths meet in saveMedia, whose
 * stages are chained by completions. The session's delegate methods find the current transfer in a
 * single set of fields, so downloads must not overlap; runInProgress and the strict sequence see
 * to that. Stages may end on different queues, but the two listeners are called only from the main
 * queue.
 */
#include "app/saving/SaveManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include <tl/expected.hpp>

#include "app/backend/Globals.h"
#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Paths.h"
#include "platform/media/FFmpegRunner.h"
#include "platform/media/MediaDuration.h"
#include "platform/media/PhotoLibrary.h"

namespace {

// Used when the configuration has no command. convertVideo replaces the two placeholders with
// paths, so a configured command needs them as well.
constexpr const char* kBuiltInCommand = "-i {input} -c:v h264 -c:a aac -strict experimental {output}";

// An item that does not say whether it is a video is treated as an image, here and in the other
// checks.
std::string extensionFor(const Media& media) { return media.isVideo.value_or(false) ? "mp4" : "jpeg"; }

// Both flags must be set: a conversion asked for on an image is ignored.
bool needsConversion(const Media& media) { return media.isVideo.value_or(false) && media.convert.value_or(false); }

// Gives nothing both for a missing address and for one that does not parse; callers report either
// as invalidURL.
std::optional<core::Url> urlOf(const Media& media) {
    return media.url ? core::Url::parse(*media.url) : std::nullopt;
}

// The search goes on behind the inserted value, so a path that itself contains the placeholder is
// not expanded again and the loop ends. The placeholder must not be empty, as an empty one would
// be found forever.
void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// Leaves savedPath absent, so it suits only items that did not get as far as the photo library.
DownloadResult failedResult(const Media& media, DownloadError error) { return {media, false, std::move(error), {}}; }

// A file of this run's temporary folder, or the item's failure when the folder is refused.
tl::expected<std::string, DownloadError> temporaryFile(const std::string& name) {
    auto folder = core::Paths::checkedTemporaryDirectory();
    if (!folder) return tl::unexpected(DownloadError::saveFailed(folder.error()));
    // Folder and name are joined without a separator, so the folder text has to end with one.
    return *folder + name;
}

}  // namespace

// Never deleted, which keeps the plain `this` held by the queued blocks and callbacks valid until
// the process ends.
SaveManager& SaveManager::shared() {
    static auto* manager = new SaveManager();
    return *manager;
}

std::string SaveManager::durationText(double seconds) {
    // Plain decimals, never an exponent: the shortest fixed form that reads back the same.
    char buffer[400];
    // In fixed form the largest double has 309 digits and the smallest ones need fewer than 400
    // characters too, so the buffer always suffices and the error code is not read.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed).ptr;
    std::string text(buffer, end);
    // A whole number comes out without a point: 12 becomes "12.0", while 7.25 stays "7.25".
    // Infinity and NaN are left as they are.
    if (std::isfinite(seconds) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::optional<int> SaveManager::conversionPercent(double processedMilliseconds, double duration) {
    // Written as a negation so that NaN is turned away along with zero and negative durations.
    if (!(duration > 0)) return std::nullopt;
    double ratio = (processedMilliseconds / 1000.0) / duration;
    // 45000 ms of a 60 s video give 0.75, so 75. Progress at or past the end stops at 99, because
    // 100 is sent only after FFmpeg has reported success.
    if (ratio > 0.99) ratio = 0.99;
    return static_cast<int>(ratio * 100);
}

// Call it on the main thread: runInProgress is tested and set here and cleared in a main-queue
// block. The outcome always comes later through onComplete, never during this call.
void SaveManager::saveMedias(std::vector<Media> medias) {
    if (runInProgress) {
        // One run at a time: the fields describe a single download.
        std::vector<DownloadResult> refused;
        for (const auto& media : medias) refused.push_back(failedResult(media, DownloadError::unknownError()));
        // Bypasses complete(), which would clear runInProgress while the other run is still going
        // on.
        core::MainQueue::async([this, refused = std::move(refused)]() mutable {
            if (onComplete) onComplete(false, std::move(refused));
        });
        return;
    }
    runInProgress = true;
    // The conversion reads the configuration on the download queue; the record must have
    // been made here, on the main thread, before that.
    Globals::shared();
    // stepText builds its "2 of 3" from these two fields, so they must be set before the first
    // status.
    totalMediaCount = static_cast<std::int64_t>(medias.size());
    currentMediaIndex = 0;

    auto& library = media::PhotoLibrary::shared();
    switch (library.authorizationStatus()) {
        case media::PhotoAuthorizationStatus::authorized:
        case media::PhotoAuthorizationStatus::limited:
            startRun(std::move(medias));
            break;
        case media::PhotoAuthorizationStatus::notDetermined:
            // runInProgress is already set while the user decides, so another save started
            // meanwhile is refused. The answer is passed to the main queue before the run goes on.
            library.requestAuthorization(media::PhotoAccessLevel::addOnly,
                                         [this, medias = std::move(medias)](media::PhotoAuthorizationStatus status) {
                                             const bool granted = status == media::PhotoAuthorizationStatus::authorized ||
                                                                  status == media::PhotoAuthorizationStatus::limited;
                                             core::MainQueue::async([this, granted, medias] {
                                                 handlePermissionResult(granted, medias);
                                             });
                                         });
            break;
        // Every other status counts as a refusal, without asking the user again.
        default:
            handlePermissionResult(false, std::move(medias));
            break;
    }
}

// On a refusal nothing has been downloaded yet, so each item simply gets the same permissionDenied
// result.
void SaveManager::handlePermissionResult(bool granted, std::vector<Media> medias) {
    if (granted) {
        startRun(std::move(medias));
        return;
    }
    std::vector<DownloadResult> results;
    for (const auto& media : medias) results.push_back(failedResult(media, DownloadError::permissionDenied()));
    complete(false, std::move(results));
}

// An empty list takes the second path, which finds no item to process and completes at once with
// allSucceeded true.
void SaveManager::startRun(std::vector<Media> medias) {
    if (medias.size() == 1) {
        saveSingleMedia(std::move(medias.front()));
    } else {
        saveMultipleMedias(std::move(medias));
    }
}

void SaveManager::saveSingleMedia(Media media) {
    currentMediaIndex = 0;
    sendStatus(stepText("Downloading") + "\n\n0%");
    const auto url = urlOf(media);
    if (!url) {
        complete(false, {failedResult(media, DownloadError::invalidURL())});
        return;
    }
    const auto destination = temporaryFile("parlo." + extensionFor(media));
    if (!destination) {
        complete(false, {failedResult(media, destination.error())});
        return;
    }
    saveMedia(media, *url, *destination, [this](DownloadResult result) {
        // Read before the result is moved into the list on the next line.
        const bool saved = result.success;
        complete(saved, {std::move(result)});
    });
}

// The list and the results are shared pointers because every later step, on whatever queue, must
// see the same two vectors.
void SaveManager::saveMultipleMedias(std::vector<Media> medias) {
    saveNextMedia(0, std::make_shared<const std::vector<Media>>(std::move(medias)),
                  std::make_shared<std::vector<DownloadResult>>());
}

// Each position adds exactly one result before the next begins, so results[i] belongs to
// medias[i]. The progress card relies on this when it numbers the failed items.
void SaveManager::saveNextMedia(std::size_t position, std::shared_ptr<const std::vector<Media>> medias,
                                Results results) {
    // Items without a usable URL are settled here at once, in a loop rather than by recursion.
    std::optional<core::Url> url;
    for (;; ++position) {
        if (position >= medias->size()) {
            const bool allSucceeded =
                std::all_of(results->begin(), results->end(), [](const DownloadResult& result) { return result.success; });
            complete(allSucceeded, *results);
            return;
        }
        // Set before the status is built. It must then stay unchanged until the item ends, since
        // later statuses and the name of the converted file use it too.
        currentMediaIndex = static_cast<std::int64_t>(position);
        sendStatus(stepText("Downloading") + "\n\n0%");
        url = urlOf((*medias)[position]);
        if (url) break;
        results->push_back(failedResult((*medias)[position], DownloadError::invalidURL()));
    }

    const Media& media = (*medias)[position];
    // File names count from 0 while the status counts from 1: the second image is "parlo_1.jpeg"
    // and shows as "2 of 3".
    const auto destination = temporaryFile("parlo_" + std::to_string(position) + "." + extensionFor(media));
    if (!destination) {
        results->push_back(failedResult(media, destination.error()));
        // A refused folder fails this item only; the next one asks for the folder again.
        saveNextMedia(position + 1, medias, results);
        return;
    }
    // The next item starts on the queue where this one ended.
    saveMedia(media, *url, *destination, [this, position, medias, results](DownloadResult result) {
        results->push_back(std::move(result));
        saveNextMedia(position + 1, medias, results);
    });
}

// Calls `done` once on each path. From the finished download on, it also has to delete the
// temporary files before that call.
void SaveManager::saveMedia(const Media& media, const core::Url& url, const std::string& destination,
                            MediaCompletion done) {
    // downloadFile reads this flag, so it has to be set first. Only images get a proof.
    proveCurrentDownload = !media.isVideo.value_or(false);
    downloadFile(url, destination, [this, media, destination, done](bool downloaded, std::optional<DownloadError> error) {
        if (!downloaded) {
            // Each report of a failed download carries an error, which this dereference relies on;
            // the same holds for convertVideo below.
            done(failedResult(media, *error));
            return;
        }
        // Runs after the photo library has answered, because the library is given paths and not
        // data. The second removal applies to converted videos, where the download and the written
        // file differ.
        const auto finish = [media, destination, done](bool saved, std::optional<DownloadError> error,
                                                       const std::string& written) {
            removeFile(destination);
            if (written != destination) removeFile(written);
            done(DownloadResult{media, saved, std::move(error), written});
        };
        if (!needsConversion(media)) {
            sendStatus(stepText("Saving"));
            // std::exchange hands the proof over and empties the field, so it cannot be used for a
            // later item. For a video it is null.
            saveToPhotoLibrary(
                destination, media.isVideo.value_or(false),
                [finish, destination](bool saved, std::optional<DownloadError> error) {
                    finish(saved, std::move(error), destination);
                },
                std::exchange(downloadedProof, nullptr));
            return;
        }
        sendStatus(stepText("Preparing"));
        convertVideo(destination, [this, media, destination, done, finish](std::optional<std::string> converted,
                                                                          std::optional<DownloadError> error) {
            if (!converted) {
                // `finish` does not run on this path, so the downloaded input is removed here.
                removeFile(destination);
                done(failedResult(media, *error));
                return;
            }
            sendStatus(stepText("Saving"));
            saveToPhotoLibrary(*converted, true,
                               [finish, converted = *converted](bool saved, std::optional<DownloadError> error) {
                                   finish(saved, std::move(error), converted);
                               });
        });
    });
}

// All fields are filled before resume(), since the delegate methods read them once data arrives.
// Clearing downloadedProof keeps an earlier item's proof from passing to this one.
void SaveManager::downloadFile(const core::Url& url, const std::string& destinationPath,
                               DownloadCompletion completion) {
    currentDownloadPath = destinationPath;
    currentDownloadCompletion = std::move(completion);
    currentProof = proveCurrentDownload ? std::make_shared<media::StreamingImageProof>() : nullptr;
    downloadedProof.reset();
    currentDownloadTask = session().downloadTask(url);
    currentDownloadTask->resume();
}

// Feeds the proof piece by piece in order of arrival; for a video there is none and the data is
// ignored.
void SaveManager::didReceiveData(net::UrlSessionTask&, std::string_view data) {
    if (currentProof) currentProof->feed(data);
}

void SaveManager::didWriteData(net::UrlSessionTask&, std::int64_t, std::int64_t totalBytesWritten,
                               std::int64_t totalBytesExpectedToWrite) {
    // Without a known total there is no percentage, and the label keeps its last text. Otherwise
    // 512 of 2048 bytes give 0.25, shown as 25%.
    if (totalBytesExpectedToWrite <= 0) return;
    const float ratio = static_cast<float>(totalBytesWritten) / static_cast<float>(totalBytesExpectedToWrite);
    const int percent = static_cast<int>(ratio * 100.0f);
    sendStatus(stepText("Downloading") + "\n\n" + std::to_string(percent) + "%");
}

void SaveManager::didFinishDownloading(net::UrlSessionTask&, const std::filesystem::path& location) {
    // Without both fields no download is waiting for an outcome, so the file is left to the
    // session.
    if (!currentDownloadPath || !currentDownloadCompletion) return;
    // Taken and cleared first, so that a download started from the completion keeps its own.
    const std::string destination = *currentDownloadPath;
    const DownloadCompletion completion = std::move(currentDownloadCompletion);
    currentDownloadTask.reset();
    // A moved-from std::function has no guaranteed state, so it is emptied explicitly for the
    // check above.
    currentDownloadCompletion = nullptr;
    currentDownloadPath.reset();
    const auto proof = std::move(currentProof);

    std::error_code error;
    // The names repeat from run to run, so an older file may still be there. If it cannot be
    // removed, the item fails.
    if (std::filesystem::exists(destination, error)) {
        std::filesystem::remove(destination, error);
        if (error) {
            completion(false, DownloadError::saveFailed(error.message()));
            return;
        }
    }
    // The session deletes `location` when this returns, so move it now.
    std::filesystem::rename(location, destination, error);
    if (error) {
        completion(false, DownloadError::saveFailed(error.message()));
        return;
    }
    // Published only once the file is in place, and before the completion, which takes it from the
    // field.
    downloadedProof = proof;
    completion(true, std::nullopt);
}

void SaveManager::didComplete(net::UrlSessionTask&, const std::optional<net::UrlError>& error) {
    if (!error) return;  // a finished download has already reported
    currentProof.reset();
    // Empty if the download has already reported, so one transfer cannot report twice.
    const DownloadCompletion completion = std::move(currentDownloadCompletion);
    currentDownloadTask.reset();
    currentDownloadCompletion = nullptr;
    currentDownloadPath.reset();
    if (completion) completion(false, DownloadError::networkError(error->localizedDescription));
}

void SaveManager::convertVideo(
    const std::string& inputPath,
    std::function<void(std::optional<std::string> outputPath, std::optional<DownloadError> error)> completion) {
    // The item's index keeps the output apart from the download, which has no "converted" in its
    // name.
    const auto output = temporaryFile("parlo_converted_" + std::to_string(currentMediaIndex) + ".mp4");
    if (!output) {
        completion(std::nullopt, output.error());
        return;
    }
    const std::string& outputPath = *output;
    std::error_code ignored;
    // FFmpeg does not simply overwrite an existing output unless told to, and the built-in command
    // does not tell it.
    if (std::filesystem::exists(outputPath, ignored)) std::filesystem::remove(outputPath, ignored);

    const auto& configured = Globals::shared().conf.command;
    const std::string commandTemplate = configured ? *configured : kBuiltInCommand;
    const auto fillIn = [&](std::string text) {
        replaceAll(text, "{input}", inputPath);
        replaceAll(text, "{output}", outputPath);
        return text;
    };
    core::Console::print("COMMAND: " + fillIn(commandTemplate));
    // Measured before the conversion starts, as the statistics callback needs it. If it is not
    // positive, no percentages are sent.
    const double duration = media::MediaDuration::seconds(inputPath);
    core::Console::print("🔄 Video duration: " + durationText(duration) + " seconds");

    // The template is split before the paths go in, so a path with a blank stays one argument.
    std::vector<std::string> arguments = media::FFmpegRunner::splitArguments(commandTemplate);
    // With the input "/tmp/my files/a.mp4", filling in before the split would make two arguments
    // of one path.
    for (auto& argument : arguments) argument = fillIn(std::move(argument));

    media::FFmpegRunner::executeAsync(
        std::move(arguments),
        [this, outputPath, completion = std::move(completion)](const media::FFmpegOutcome& outcome) {
            if (!outcome.isSuccess()) {
                completion(std::nullopt, DownloadError::ffmpegFailed(outcome.failureTrace.value_or("Unknown error")));
                return;
            }
            // The cap in conversionPercent stops at 99, so this line supplies the final step.
            sendStatus(stepText("Preparing") + "\n\n100%");
            completion(outputPath, std::nullopt);
        },
        [](const std::string& line) { core::Console::print("FFmpeg Log: " + line); },
        [this, duration](const media::FFmpegStatistics& statistics) {
            if (const auto percent = conversionPercent(statistics.time, duration))
                sendStatus(stepText("Preparing") + "\n\n" + std::to_string(*percent) + "%");
        });
}

// Reports back on the main queue, so the next item of a list starts there after a library write.
// The proof is used for images only.
void SaveManager::saveToPhotoLibrary(const std::string& path, bool isVideo, DownloadCompletion completion,
                                     std::shared_ptr<media::StreamingImageProof> proof) {
    media::PhotoLibrary::shared().performChanges(
        [path, isVideo, proof = std::move(proof)](media::PhotoChangeRequests& changes) {
            if (isVideo) {
                changes.creationRequestForAssetFromVideo(path);
            } else {
                changes.creationRequestForAssetFromImage(path, proof);
            }
        },
        [completion = std::move(completion)](bool success, std::optional<media::PhotoLibraryError> error) {
            core::MainQueue::async([completion, success, error] {
                if (success) {
                    completion(true, std::nullopt);
                } else {
                    completion(false, DownloadError::saveFailed(error ? error->localizedDescription : "Unknown error"));
                }
            });
        });
}

// A missing file is no error here, and a failed removal does not change the item's result.
void SaveManager::removeFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// The listener is looked up when the block runs, so a text queued earlier goes to whichever
// listener is set by then.
void SaveManager::sendStatus(std::string text) {
    core::MainQueue::async([this, text = std::move(text)] {
        if (onStatusUpdate) onStatusUpdate(text);
    });
}

void SaveManager::complete(bool allSucceeded, std::vector<DownloadResult> results) {
    core::MainQueue::async([this, allSucceeded, results = std::move(results)]() mutable {
        // Cleared before the listener is called, so that the listener may start the next run
        // itself.
        runInProgress = false;
        if (onComplete) onComplete(allSucceeded, std::move(results));
    });
}

// One item gives "Saving..."; with three items and index 1 it gives "Saving 2 of 3...".
std::string SaveManager::stepText(const char* verb) const {
    if (totalMediaCount == 1) return std::string(verb) + "...";
    return std::string(verb) + " " + std::to_string(currentMediaIndex + 1) + " of " + std::to_string(totalMediaCount) +
           "...";
}

// Created at the first download and then reused, with this object as the delegate that receives
// every transfer's events.
net::UrlSession& SaveManager::session() {
    if (!downloadSession)
        downloadSession =
            std::make_unique<net::UrlSession>(net::UrlSessionConfiguration::defaultSessionConfiguration(), this);
    return *downloadSession;
}
