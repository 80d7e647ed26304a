#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/Records.h"
#include "app/saving/DownloadError.h"
#include "app/saving/DownloadResult.h"
#include "platform/media/StreamingImageProof.h"
#include "platform/net/UrlSession.h"

// Saves a list of media into the photo library, one item after another: download into the
// temporary folder, conversion of marked videos, photo-library write, clean-up. Status texts
// and the end report reach the callbacks on the main queue.
class SaveManager : public net::UrlSessionDownloadDelegate {
public:
    // Made on first use, never destroyed.
    static SaveManager& shared();

    std::function<void(const std::string& status)> onStatusUpdate;
    std::function<void(bool allSucceeded, std::vector<DownloadResult> results)> onComplete;

    // Main thread. Starts a run and returns at once. While a run is in progress a new one is
    // refused: onComplete gets false and an unknownError for every item.
    void saveMedias(std::vector<Media> medias);

    // Converts the downloaded video at `inputPath` into the temporary file numbered by
    // currentMediaIndex; returns at once. `completion` runs once on the runner's thread with
    // the converted file or the error.
    void convertVideo(const std::string& inputPath,
                      std::function<void(std::optional<std::string> outputPath, std::optional<DownloadError> error)>
                          completion);

    // The duration as the console shows it: the shortest plain decimal that reads back as
    // the same double, always with a fractional part ("12.5", "12.0", "100000.0").
    static std::string durationText(double seconds);

    // The conversion percentage for `processedMilliseconds` of a `duration`-second video,
    // capped at 99; none when the duration is not positive (progress is off).
    static std::optional<int> conversionPercent(double processedMilliseconds, double duration);

private:
    using DownloadCompletion = std::function<void(bool success, std::optional<DownloadError> error)>;
    using Results = std::shared_ptr<std::vector<DownloadResult>>;
    using MediaCompletion = std::function<void(DownloadResult result)>;

    SaveManager() = default;

    void handlePermissionResult(bool granted, std::vector<Media> medias);
    void startRun(std::vector<Media> medias);
    void saveSingleMedia(Media media);
    void saveMultipleMedias(std::vector<Media> medias);
    void saveNextMedia(std::size_t position, std::shared_ptr<const std::vector<Media>> medias, Results results);
    // Downloads one item, converts it when marked and writes it to the library; `done` gets
    // its result, on the queue where it ended, once its temporary files are gone.
    void saveMedia(const Media& media, const core::Url& url, const std::string& destination, MediaCompletion done);
    void downloadFile(const core::Url& url, const std::string& destinationPath, DownloadCompletion completion);
    void saveToPhotoLibrary(const std::string& path, bool isVideo, DownloadCompletion completion,
                            std::shared_ptr<media::StreamingImageProof> proof = nullptr);
    static void removeFile(const std::string& path);

    // Hands one status text to the main queue.
    void sendStatus(std::string text);
    // Hands the end of the run to the main queue.
    void complete(bool allSucceeded, std::vector<DownloadResult> results);
    // "Downloading...", "Preparing 2 of 3..." and so on, for the item in work.
    std::string stepText(const char* verb) const;

    void didReceiveData(net::UrlSessionTask& task, std::string_view data) override;
    void didWriteData(net::UrlSessionTask& task, std::int64_t bytesWritten, std::int64_t totalBytesWritten,
                      std::int64_t totalBytesExpectedToWrite) override;
    void didFinishDownloading(net::UrlSessionTask& task, const std::filesystem::path& location) override;
    void didComplete(net::UrlSessionTask& task, const std::optional<net::UrlError>& error) override;

    net::UrlSession& session();

    std::unique_ptr<net::UrlSession> downloadSession;
    std::shared_ptr<net::UrlSessionTask> currentDownloadTask;
    DownloadCompletion currentDownloadCompletion;
    std::optional<std::string> currentDownloadPath;
    // A photo is proven while its bytes arrive (download queue only); the proof goes with
    // the file to the library, which finishes it.
    bool proveCurrentDownload = false;
    std::shared_ptr<media::StreamingImageProof> currentProof;
    std::shared_ptr<media::StreamingImageProof> downloadedProof;
    std::int64_t currentMediaIndex = 0;
    std::int64_t totalMediaCount = 0;
    // Main thread: set when a run starts, cleared when its end is delivered.
    bool runInProgress = false;
};
