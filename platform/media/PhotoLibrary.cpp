/*
 * Copies or links proven media files into a library folder and keeps an index row for each. An
 * import checks the file, stages it under a temporary name in the same folder, records a pending
 * row, renames the file to its final name and marks the row placed; PhotoLibraryIndex::recover()
 * relies on exactly that order. Imports and handlers run one after another on the serial queue,
 * while the prompt runs on the main queue. The authorization status is read from several threads
 * and is therefore kept under its own mutex.
 */
#include "platform/media/PhotoLibrary.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <system_error>

#include "platform/core/FileDescriptor.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Paths.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Settings.h"
#include "platform/core/Uuid.h"
#include "platform/media/MediaValidator.h"
#include "platform/media/PhotoLibraryIndex.h"
#include "platform/core/SqliteDatabase.h"

namespace media {

namespace {

const std::string kAccessNotGranted = "Access to the photo library was not granted.";

// Whole seconds only. With a four-digit year the text takes 20 characters and its terminator,
// which fits the 32-byte buffer.
std::string utcNow() {
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Takes an errno value that the caller has already saved, since later calls may overwrite errno
// itself.
std::string couldNotAdd(int error) {
    return std::string("The file could not be added to the photo library: ") + ::strerror(error) + ".";
}

// A copy for when a hard link is impossible (another file system): the kernel may clone
// the extents (reflink) or copy in place without passing the bytes through us.
int copyFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    // The source is opened first, so an unreadable source fails before a target exists.
    const core::FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return errno;
    // O_EXCL refuses an existing target. The unlink at the end can therefore only remove a file
    // that this call created.
    core::FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out) return errno;
    int error = 0;
    while (true) {
        // With null offsets the kernel reads and advances the positions of both descriptors. A
        // short copy simply continues on the next turn, and the fallback below starts where the
        // kernel stopped. Zero means the end of the source.
        const ssize_t copied = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
        if (copied > 0) continue;
        if (copied == 0) break;
        if (errno == EINTR) continue;
        // These errors say that the kernel cannot copy between this pair of files, so the loop
        // below takes over. Others, such as a full disk, end the copy.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            error = errno;
            break;
        }
        // No in-kernel copy between these file systems: copy what is left by hand.
        char buffer[256 * 1024];
        ssize_t count;
        while ((count = ::read(in.get(), buffer, sizeof buffer)) > 0) {
            // write() may take fewer bytes than it was given. If 262144 were read and 100000
            // written, the next turn writes the remaining 162144 from offset 100000.
            for (ssize_t done = 0; done < count;) {
                const ssize_t written = ::write(out.get(), buffer + done, static_cast<std::size_t>(count - done));
                if (written < 0 && errno == EINTR) continue;
                if (written < 0) {
                    error = errno;
                    break;
                }
                done += written;
            }
            if (error != 0) break;
        }
        if (count < 0) error = errno;
        break;
    }
    // Some file systems report a failed write only at close, so its result counts too, but it does
    // not replace an earlier error.
    if (const int closed = out.close(); closed != 0 && error == 0) error = closed;
    // A partial copy is not left behind under the staged name.
    if (error != 0) ::unlink(target.c_str());
    return error;
}

// The staged file shares the source's bytes when it can (a hard link), else is a copy.
int stage(const std::filesystem::path& source, const std::filesystem::path& staged) {
    // The link is a second name for the same inode, so the mode set below also shows through the
    // source path.
    if (::link(source.c_str(), staged.c_str()) == 0) {
        // Library files are readable like any picture, whatever mode the download had.
        ::chmod(staged.c_str(), 0644);
        return 0;
    }
    // With these errors a link is impossible here but a copy may still work. Others, such as a
    // missing source or a staged name already taken, go back to the caller.
    if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP) return errno;
    return copyFile(source, staged);
}

}  // namespace

void PhotoChangeRequests::creationRequestForAssetFromImage(const std::filesystem::path& file,
                                                           std::shared_ptr<StreamingImageProof> proof) {
    creations.push_back({PhotoAssetKind::image, file, std::move(proof)});
}

void PhotoChangeRequests::creationRequestForAssetFromVideo(const std::filesystem::path& file) {
    // Videos carry no proof, so import() sends them through validateVideo().
    creations.push_back({PhotoAssetKind::video, file, nullptr});
}

// What the queue, the main thread and outside callers share. `index` stays null when the folder
// cannot be used, and `openError` then holds the reason that imports return.
struct PhotoLibrary::State {
    std::filesystem::path folder;
    std::unique_ptr<PhotoLibraryIndex> index;
    std::string openError;

    // Guards `status` and the authorization store together. It is not recursive, which is why
    // storeStatus() expects it held instead of taking it.
    mutable std::mutex authorizationMutex;
    core::SqliteDatabase authorization;
    PhotoAuthorizationStatus status = PhotoAuthorizationStatus::notDetermined;

    Prompt prompt;  // main thread only
    // Last, so that it stops (finishing its queued work) before the rest goes.
    core::SerialQueue queue{"photo-library"};

    State(std::filesystem::path folder, const std::filesystem::path& authorizationStore)
        : folder(std::move(folder)), authorization(authorizationStore, core::SqliteDatabase::Durability::powerLoss) {}

    // Keeps the status and its row in step; the caller holds authorizationMutex.
    void storeStatus(PhotoAuthorizationStatus newStatus) {
        status = newStatus;
        // The table admits only the row with id 1, so the first call inserts it and later ones
        // take the conflict branch and update it.
        authorization
            .prepare("INSERT INTO authorization (id, status) VALUES (1, ?1)"
                     " ON CONFLICT(id) DO UPDATE SET status = excluded.status")
            .bind(1, static_cast<std::int64_t>(newStatus))
            .run();
    }

    // Imports one file; on success returns the identifier of its asset.
    tl::expected<std::string, std::string> import(PhotoAssetKind kind, const std::filesystem::path& source,
                                                  StreamingImageProof* proof,
                                                  const std::function<void()>& willPlaceFile) {
        if (!index) return tl::unexpected(openError);
        // Ends the streamed proof, if there is one, before its result is compared with the file.
        const auto proven = proof != nullptr ? proof->finish(source) : std::nullopt;
        // Videos are validated in full. An image takes the facts of its streamed proof only if
        // that proof succeeded and matches this file; otherwise the file is read again and
        // validated from scratch.
        auto facts = kind == PhotoAssetKind::video ? MediaValidator::validateVideo(source)
                     : proven && proven->matches(source) ? proven->facts
                                                         : MediaValidator::validateImage(source);
        if (!facts) return tl::unexpected(facts.error());

        PhotoAsset asset;
        asset.identifier = core::makeUuid();
        asset.kind = kind;
        // The extension comes from the proven format, not from the source's name. Identifier "abc"
        // with "jpg" gives "abc.jpg", staged as ".incoming-abc.jpg".
        asset.fileName = asset.identifier + "." + facts->extension;
        asset.creationDate = utcNow();
        asset.pixelWidth = facts->pixelWidth;
        asset.pixelHeight = facts->pixelHeight;
        asset.duration = facts->duration;
        // Staging inside the library folder keeps the later rename within one directory, where it
        // is atomic.
        const auto staged = folder / PhotoLibraryIndex::stagingName(asset.fileName);
        const auto placed = folder / asset.fileName;

        if (const int error = stage(source, staged); error != 0) return tl::unexpected(couldNotAdd(error));
        // The row must exist before the rename. recover() finds finished files through pending
        // rows, so a file renamed without one would stay in the folder unlisted.
        if (!index->insertPending(asset)) {
            ::unlink(staged.c_str());
            return tl::unexpected("The photo library could not record the file: " + index->lastError() + ".");
        }
        if (willPlaceFile) willPlaceFile();
        // RENAME_NOREPLACE makes a taken name an error instead of overwriting the file that holds
        // it.
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, placed.c_str(), RENAME_NOREPLACE) != 0) {
            // Saved first, because the unlink and the index call may change errno.
            const int error = errno;
            ::unlink(staged.c_str());
            index->remove(asset.identifier);
            return tl::unexpected(couldNotAdd(error));
        }
        // Should this fail, the next start finds the file in place and completes the row.
        index->markPlaced(asset.identifier);
        return asset.identifier;
    }

    // Takes back an import made earlier in the same change block, so `index` is known to be set.
    // assets() returns a copy, which lets the row be removed while looping.
    void undo(const std::string& identifier) {
        for (const auto& asset : index->assets()) {
            if (asset.identifier != identifier) continue;
            ::unlink((folder / asset.fileName).c_str());
            index->remove(identifier);
        }
    }
};

PhotoLibrary& PhotoLibrary::shared() {
    // The initializer runs once even if several threads arrive together; the others wait for it.
    // An empty folder setting counts as unset.
    static auto* library = [] {
        const auto configured = core::Settings::shared().text("photoLibraryFolder");
        const std::filesystem::path folder = configured && !configured->empty()
                                                 ? std::filesystem::path(*configured)
                                                 : core::Paths::picturesDirectory() / "Keepsake";
        return new PhotoLibrary(folder, core::Paths::dataDirectory() / "photo-library.sqlite3");
    }();
    return *library;
}

PhotoLibrary::PhotoLibrary(std::filesystem::path folder, std::filesystem::path authorizationStore)
    : state(std::make_unique<State>(std::move(folder), authorizationStore)) {
    state->authorization.execute(
        "CREATE TABLE IF NOT EXISTS authorization (id INTEGER PRIMARY KEY CHECK (id = 1), status INTEGER NOT NULL)");
    auto row = state->authorization.prepare("SELECT status FROM authorization WHERE id = 1");
    if (row.step()) {
        const auto stored = row.integer(0);
        // Accepts only the values of PhotoAuthorizationStatus. A stored 7, for instance, leaves
        // the status at notDetermined, so the user is asked again.
        if (stored >= 0 && stored <= 4) state->status = static_cast<PhotoAuthorizationStatus>(stored);
    }

    std::error_code error;
    std::filesystem::create_directories(state->folder, error);
    auto index = std::make_unique<PhotoLibraryIndex>(state->folder);
    if (error || !index->isOpen()) {
        state->openError = "The photo library folder " + state->folder.string() + " cannot be used" +
                           (error ? ": " + error.message() : std::string()) + ".";
    } else {
        // Must run before the index is put to use: recover() deletes staged files, and would take
        // those of an import in progress.
        index->recover();
        state->index = std::move(index);
    }

    // Answers at once, without asking anyone; text other than "granted" counts as a refusal.
    state->prompt = [](PhotoAccessLevel, std::function<void(bool)> answer) {
        answer(core::Settings::shared().text("photoLibraryPromptAnswer", "granted") == "granted");
    };
}

// Defined here because State is an incomplete type in the header, where unique_ptr could not
// delete it.
PhotoLibrary::~PhotoLibrary() = default;

PhotoAuthorizationStatus PhotoLibrary::authorizationStatus() const {
    std::lock_guard lock(state->authorizationMutex);
    return state->status;
}

void PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus status) {
    std::lock_guard lock(state->authorizationMutex);
    state->storeStatus(status);
}

// Takes no lock. The prompt is read on the main queue, so it must also be replaced on the main
// thread.
void PhotoLibrary::setPrompt(Prompt prompt) { state->prompt = std::move(prompt); }

void PhotoLibrary::requestAuthorization(PhotoAccessLevel level, std::function<void(PhotoAuthorizationStatus)> handler) {
    // The status is read when the queued task runs, not when the answer arrives, so the handler
    // gets the latest one.
    const auto answerOnQueue = [this, handler = std::move(handler)] {
        state->queue.async([this, handler] { handler(authorizationStatus()); });
    };
    if (authorizationStatus() != PhotoAuthorizationStatus::notDetermined) {
        answerOnQueue();
        return;
    }
    core::MainQueue::async([this, level, answerOnQueue] {
        state->prompt(level, [this, answerOnQueue](bool granted) {
            {
                // A status decided while the prompt was up stands.
                std::lock_guard lock(state->authorizationMutex);
                // With two prompts open, the first answer decides. If it grants and the second
                // refuses, the status stays authorized and both handlers are told so.
                if (state->status == PhotoAuthorizationStatus::notDetermined)
                    state->storeStatus(granted ? PhotoAuthorizationStatus::authorized : PhotoAuthorizationStatus::denied);
            }
            answerOnQueue();
        });
    });
}

void PhotoLibrary::performChanges(std::function<void(PhotoChangeRequests&)> changes, Completion completion) {
    state->queue.async([this, changes = std::move(changes), completion = std::move(completion)] {
        // Checked when the block's turn comes, so a status changed while it waited in the queue
        // counts.
        const auto status = authorizationStatus();
        if (status != PhotoAuthorizationStatus::authorized && status != PhotoAuthorizationStatus::limited) {
            completion(false, PhotoLibraryError{kAccessNotGranted});
            return;
        }
        PhotoChangeRequests requests;
        // Only collects requests; no file is touched until the loop below.
        changes(requests);
        std::vector<std::string> made;
        for (const auto& creation : requests.creations) {
            auto identifier = state->import(creation.kind, creation.file, creation.proof.get(), willPlaceFile);
            if (!identifier) {
                // If the third of three files fails, the first two are removed again and the
                // completion gets the third one's error. A block without requests succeeds.
                for (const auto& earlier : made) state->undo(earlier);
                completion(false, PhotoLibraryError{identifier.error()});
                return;
            }
            made.push_back(*identifier);
        }
        completion(true, std::nullopt);
    });
}

std::vector<PhotoAsset> PhotoLibrary::assets() const {
    // The index pointer is set only in the constructor, so reading it needs no lock.
    return state->index ? state->index->assets() : std::vector<PhotoAsset>{};
}

const std::filesystem::path& PhotoLibrary::folder() const { return state->folder; }

}  // namespace media
