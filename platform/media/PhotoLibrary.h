#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/StreamingImageProof.h"

namespace media {

enum class PhotoAuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3, limited = 4 };
enum class PhotoAccessLevel { addOnly = 1, readWrite = 2 };
enum class PhotoAssetKind { image, video };

// One asset of the library, as its index records it.
struct PhotoAsset {
    std::string identifier;
    PhotoAssetKind kind = PhotoAssetKind::image;
    std::string fileName;      // inside the library folder
    std::string creationDate;  // ISO-8601, UTC
    int pixelWidth = 0;
    int pixelHeight = 0;
    double duration = 0;  // seconds; 0 for images
};

struct PhotoLibraryError {
    std::string localizedDescription;
};

// What one change block asks of the library.
class PhotoChangeRequests {
public:
    // `proof`, fed while the file's bytes arrived, stands in for the library's own proof when
    // it is of this very file, unchanged. The import waits for it to end, so that a proof still
    // finishing the last bytes costs no hand-off between queues.
    void creationRequestForAssetFromImage(const std::filesystem::path& file,
                                          std::shared_ptr<StreamingImageProof> proof = nullptr);
    void creationRequestForAssetFromVideo(const std::filesystem::path& file);

private:
    friend class PhotoLibrary;
    struct Creation {
        PhotoAssetKind kind;
        std::filesystem::path file;
        std::shared_ptr<StreamingImageProof> proof;
    };
    std::vector<Creation> creations;
};

// The photo library: a folder of media files with a SQLite index beside them, and the
// user's authorization, kept in the platform's own store. A file enters only after it is
// proven to be an image or a video, under a fresh name, without a second copy of its bytes
// where the file system allows; the index row and the file appear together.
class PhotoLibrary {
public:
    // The folder is the setting "photoLibraryFolder", else <Pictures>/Keepsake; the
    // authorization lives in <data>/photo-library.sqlite3. Made on first use, never destroyed.
    static PhotoLibrary& shared();
    PhotoLibrary(std::filesystem::path folder, std::filesystem::path authorizationStore);
    ~PhotoLibrary();
    PhotoLibrary(const PhotoLibrary&) = delete;
    PhotoLibrary& operator=(const PhotoLibrary&) = delete;

    // The recorded answer; callable from any thread.
    PhotoAuthorizationStatus authorizationStatus() const;
    // Records a status decided outside the prompt (the desktop's settings, a policy).
    void setAuthorizationStatus(PhotoAuthorizationStatus status);

    // Asks the user on the main thread; `answer` may be called later, from any thread.
    using Prompt = std::function<void(PhotoAccessLevel level, std::function<void(bool granted)> answer)>;
    // Replaces the prompt (the UI installs its system-style alert). The default answers with
    // the setting "photoLibraryPromptAnswer": "granted" (the default) or "denied".
    void setPrompt(Prompt prompt);
    // Asks through the prompt when undecided and records the answer; `handler` gets the
    // status later on the library's queue. Returns at once.
    void requestAuthorization(PhotoAccessLevel level, std::function<void(PhotoAuthorizationStatus)> handler);

    // Runs `changes` and then applies its requests in order on the library's queue; a failed
    // request undoes the ones before it. `completion` runs on that queue. Returns at once.
    using Completion = std::function<void(bool success, std::optional<PhotoLibraryError> error)>;
    void performChanges(std::function<void(PhotoChangeRequests&)> changes, Completion completion);

    // Every asset, oldest first; callable from any thread.
    std::vector<PhotoAsset> assets() const;
    const std::filesystem::path& folder() const;

    // Called on the library's queue right before a staged file is renamed into place; tests
    // stop the process here to prove an interrupted import leaves nothing behind.
    std::function<void()> willPlaceFile;

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace media
