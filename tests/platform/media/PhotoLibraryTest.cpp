/*
 * Drives PhotoLibrary through imports, refusals, an interrupted run, access requests and process
 * exit, using real sample files. create() turns the asynchronous performChanges into a call that
 * returns an outcome, and the import tests compare that outcome with the library's assets and with
 * the files in its folder. A change succeeds only with access granted, so the status is set to
 * authorized before an import is expected to work. Two tests start this same program again to run
 * a disabled test in child processes, because they examine what a process leaves behind or prints
 * when it ends.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <atomic>
#include <fstream>
#include <mutex>

#include "platform/core/MainQueue.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/media/PhotoLibrary.h"
#include "tests/platform/media/MediaSamples.h"

using media::PhotoAssetKind;
using media::PhotoAuthorizationStatus;
using media::PhotoLibrary;

namespace {

// The default is a failure without a reason, so a success has to be reported explicitly.
struct Outcome {
    bool success = false;
    std::optional<media::PhotoLibraryError> error;
};

// Makes one import and waits for its answer. `proof` matters only for images and may stay null, in
// which case the library has only the file to judge by.
Outcome create(PhotoLibrary& library, PhotoAssetKind kind, const std::filesystem::path& file,
               std::shared_ptr<media::StreamingImageProof> proof = nullptr) {
    std::mutex mutex;
    std::optional<Outcome> outcome;
    library.performChanges(
        [&](media::PhotoChangeRequests& changes) {
            if (kind == PhotoAssetKind::video) {
                changes.creationRequestForAssetFromVideo(file);
            } else {
                changes.creationRequestForAssetFromImage(file, proof);
            }
        },
        [&](bool success, std::optional<media::PhotoLibraryError> error) {
            // The completion may run on another thread than the one waiting below, so `outcome` is
            // touched only under the mutex.
            std::lock_guard lock(mutex);
            outcome = Outcome{success, std::move(error)};
        });
    // The wait goes through the run loop rather than blocking the thread, and it ends as soon as
    // the completion has stored an outcome.
    core::testing::RunLoop::current().waitUntil([&] {
        std::lock_guard lock(mutex);
        return outcome.has_value();
    }, 30);
    std::lock_guard lock(mutex);
    // If the wait ran out, the caller gets a failure with the text "no answer", which none of the
    // expected reasons match.
    return outcome.value_or(Outcome{false, media::PhotoLibraryError{"no answer"}});
}

// The media files in a library folder, without its index.
std::vector<std::string> mediaFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        // The prefix also covers the files SQLite keeps beside a database, such as those ending in
        // -wal and -shm. Anything else counts, including a file staged by an unfinished import,
        // and the interruption test depends on that.
        if (!name.starts_with(".keepsake-library.sqlite3")) names.push_back(name);
    }
    return names;
}

// Two names with the same inode on one file system are hard links to the same bytes. Zero stands
// for a file that could not be examined.
ino_t inodeOf(const std::filesystem::path& file) {
    struct stat facts {};
    return ::stat(file.c_str(), &facts) == 0 ? facts.st_ino : 0;
}

// `folder` must stay declared before `library`, because members are initialised in that order and
// the library is built from it. The constructor then grants access, without which create() would
// report a refusal.
struct AuthorizedLibrary {
    std::filesystem::path folder = core::Paths::home() / "Library";
    PhotoLibrary library{folder, core::Paths::home() / "authorization.sqlite3"};
    AuthorizedLibrary() { library.setAuthorizationStatus(PhotoAuthorizationStatus::authorized); }
};

}  // namespace

TEST(PhotoLibraryImport, AddsProvenFilesUnderFreshNamesWithTheirRealExtension) {
    AuthorizedLibrary fixture;
    struct Case {
        PhotoAssetKind kind;
        std::filesystem::path file;
        std::string extension;
        int width, height;
        double duration;
    };
    // The second case is a PNG under a .jpeg name and must be stored as .png. The two MP4 clips
    // differ in where their index lies: at the end by default, and at the front with +faststart.
    const Case cases[] = {
        {PhotoAssetKind::image, samples::image("photo.jpeg", "JPEG", 320, 200), ".jpg", 320, 200, 0},
        {PhotoAssetKind::image, samples::image("really-a-png.jpeg", "PNG", 64, 48), ".png", 64, 48, 0},
        {PhotoAssetKind::video, samples::video("clip.mp4", 1), ".mp4", 160, 120, 1.0},
        {PhotoAssetKind::video, samples::video("clip-front.mp4", 1, {"-movflags", "+faststart"}), ".mp4", 160, 120, 1.0},
        {PhotoAssetKind::video, samples::video("clip.mkv", 1), ".mkv", 160, 120, 1.0},
    };
    std::size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto outcome = create(fixture.library, c.kind, c.file);
        // The error is read only when the assertion fails, so a success without an error is fine
        // here.
        ASSERT_TRUE(outcome.success) << outcome.error->localizedDescription;
        const auto assets = fixture.library.assets();
        // The count goes up by one per case, which shows that an import adds exactly one asset and
        // drops none of the earlier ones.
        ASSERT_EQ(assets.size(), ++count);
        // New assets are expected at the end of the list.
        const auto& asset = assets.back();
        EXPECT_EQ(asset.kind, c.kind);
        EXPECT_EQ(std::filesystem::path(asset.fileName).extension(), c.extension);
        // The stored name comes from the asset's identifier, so two sources with the same name
        // cannot collide in the folder.
        EXPECT_EQ(asset.fileName, asset.identifier + c.extension);
        EXPECT_EQ(asset.pixelWidth, c.width);
        EXPECT_EQ(asset.pixelHeight, c.height);
        // The tolerance of 0.1 is one frame at the clips' ten frames a second, as container and
        // sound lengths rarely match the requested second exactly. Images must report about zero.
        EXPECT_NEAR(asset.duration, c.duration, 0.1);
        EXPECT_EQ(asset.creationDate.size(), 20u);
        // Same file system: the library shares the bytes instead of copying them.
        EXPECT_EQ(inodeOf(fixture.folder / asset.fileName), inodeOf(c.file));
    }
    // One file per asset means that no staged copy was left behind.
    EXPECT_EQ(mediaFiles(fixture.folder).size(), count);
}

TEST(PhotoLibraryImport, RefusesWhatIsNotTheMediaItClaimsToBe) {
    AuthorizedLibrary fixture;
    const auto clip = samples::video("whole.mp4", 2);
    // Cut in half, this clip keeps its index and loses picture data, so it is called incomplete.
    // The ordinary clip loses the index at its end and is no longer recognised as a video at all,
    // which gives a different reason.
    const auto frontClip = samples::video("whole-front.mp4", 2, {"-movflags", "+faststart"});
    const auto cover = samples::image("cover.png", "PNG", 64, 64);
    const auto song = samples::folder() / "song.m4a";
    // The cover is stored as a video stream marked as an attached picture. The song therefore does
    // contain a video stream, and finding one is not enough to accept the file.
    ASSERT_TRUE(samples::ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-i", QString::fromStdString(cover.string()),
                                 "-map", "0", "-map", "1", "-c:a", "aac", "-c:v", "png", "-disposition:v",
                                 "attached_pic"},
                                song));
    struct Case {
        PhotoAssetKind kind;
        std::filesystem::path file;
        std::string reason;
    };
    // The exact texts are compared, so changing a message in the library means changing it here
    // too.
    const Case cases[] = {
        {PhotoAssetKind::image, samples::text("error-page.jpeg", "<html><body>404 Not Found</body></html>"),
         "The file is not an image that can be read."},
        {PhotoAssetKind::image, samples::text("zero.jpeg", ""), "The file is empty."},
        {PhotoAssetKind::image, samples::truncated(samples::image("big.jpeg", "JPEG", 800, 600), "cut.jpeg", 0.6),
         "The image file is incomplete."},
        {PhotoAssetKind::image, samples::folder() / "missing.jpeg",
         "The file could not be read: No such file or directory."},
        {PhotoAssetKind::video, samples::text("zero.mp4", ""), "The file is empty."},
        {PhotoAssetKind::video, samples::truncated(clip, "cut.mp4", 0.5), "The file holds no playable video."},
        {PhotoAssetKind::video, samples::truncated(frontClip, "cut-front.mp4", 0.5), "The video file is incomplete."},
        {PhotoAssetKind::video, cover, "The file holds no playable video."},
        {PhotoAssetKind::video, song, "The file holds no playable video."},
        {PhotoAssetKind::video, samples::text("page.mp4", "<html></html>"), "The file holds no playable video."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto outcome = create(fixture.library, c.kind, c.file);
        EXPECT_FALSE(outcome.success);
        // Stops before the error is read on the next line if the refusal came without one.
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->localizedDescription, c.reason);
    }
    // A refused file must leave no trace, neither an entry in the index nor a staged file in the
    // folder.
    EXPECT_TRUE(fixture.library.assets().empty());
    EXPECT_TRUE(mediaFiles(fixture.folder).empty());
}

// A proof fed while the bytes arrived decides for the file it was fed, and only for it: the
// import waits for its end, takes its refusal, and proves a file that changed itself.
TEST(PhotoLibraryImport, TakesTheProofMadeWhileTheBytesArrivedForThatFileOnly) {
    AuthorizedLibrary fixture;
    const auto photo = samples::image("streamed.jpeg", "JPEG", 640, 480);
    std::string whole;
    {
        std::ifstream in(photo, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string zeroed = whole;
    // Zeroes the coded data but keeps the scan header and the two-byte end marker, so the
    // structure looks whole and only decoding reveals the damage.
    std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(zeroed.find("\xFF\xDA") + 64), zeroed.end() - 2, '\0');
    struct Case {
        const char* what;
        std::string fed;
        std::string inFile;
        std::optional<std::string> reason;
    };
    // The added "x" lies after the end marker and leaves the picture as it was, but the file is no
    // longer the bytes that were fed. In the last case the proof saw a damaged image while the
    // file is sound, so following the proof would wrongly refuse it.
    const Case cases[] = {
        {"sound", whole, whole, std::nullopt},
        {"damaged", zeroed, zeroed, "The image file is damaged."},
        // The file is not the bytes proven: the library's own proof reads the file.
        {"replaced by a damaged file", whole, zeroed + "x", "The image file is damaged."},
        {"replaced by a sound file", zeroed, whole + "x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto proof = std::make_shared<media::StreamingImageProof>();
        // Feeds the bytes in pieces, as a download would. substr shortens the last one: 10000
        // bytes arrive as 4096, 4096 and 1808. Nothing here tells the proof that the data has
        // ended; that is left to the import.
        for (std::size_t at = 0; at < c.fed.size(); at += 4096) proof->feed(std::string_view(c.fed).substr(at, 4096));
        const auto file = samples::text("arrived.jpeg", c.inFile);
        const auto outcome = create(fixture.library, PhotoAssetKind::image, file, proof);
        // Success is expected exactly when the case names no reason.
        EXPECT_EQ(outcome.success, !c.reason);
        if (c.reason) {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->localizedDescription, *c.reason);
        }
    }
    const auto assets = fixture.library.assets();
    // Two of the four cases succeed: the sound photo and the sound file that replaced a damaged
    // one.
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets.front().pixelWidth, 640);
    EXPECT_EQ(assets.front().fileName.substr(assets.front().fileName.size() - 4), ".jpg");
}

TEST(PhotoLibraryImport, CopiesAcrossFileSystems) {
    const std::filesystem::path shared = "/dev/shm";
    struct stat temporary {}, memory {};
    // Hard links cannot cross file systems, so the copying path is reached only when the device
    // numbers differ. Where both folders share a device, or one cannot be examined, the test is
    // skipped.
    if (::stat(core::Paths::home().c_str(), &temporary) != 0 || ::stat(shared.c_str(), &memory) != 0 ||
        temporary.st_dev == memory.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system than the test's home";
    // /dev/shm is shared by the whole machine, so the process id keeps simultaneous runs out of
    // each other's folder.
    const auto folder = shared / ("keepsake-library-" + std::to_string(::getpid()));
    {
        // The inner scope closes the library and its database before the folder is removed below.
        PhotoLibrary library(folder, core::Paths::home() / "authorization.sqlite3");
        library.setAuthorizationStatus(PhotoAuthorizationStatus::authorized);
        const auto photo = samples::image("photo.jpeg", "JPEG");
        const auto outcome = create(library, PhotoAssetKind::image, photo);
        EXPECT_TRUE(outcome.success);
        ASSERT_EQ(library.assets().size(), 1u);
        const auto copy = folder / library.assets().front().fileName;
        EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(photo));
        // The source must survive: an import copies or links and does not move.
        EXPECT_TRUE(std::filesystem::exists(photo));
    }
    std::filesystem::remove_all(folder);
}

// Run in a child process by the test below: stops the process just before the rename.
TEST(PhotoLibraryImport, DISABLED_InterruptedChild) {
    const char* folder = ::getenv("KEEPSAKE_INTERRUPTED_LIBRARY");
    ASSERT_NE(folder, nullptr);
    // The folder belongs to the parent process, so its files outlive this child. The authorization
    // store sits beside it, where the parent opens it afterwards.
    PhotoLibrary library(folder, std::filesystem::path(folder).parent_path() / "authorization.sqlite3");
    library.setAuthorizationStatus(PhotoAuthorizationStatus::authorized);
    // _exit runs no destructors or exit handlers, so the library gets no chance to tidy its staged
    // file, much as in a crash. For the same reason the child has to delete its own home by hand.
    // Code 3 tells the parent that this point was reached, since a failed test run ends with 1.
    library.willPlaceFile = [] {
        std::error_code ignored;
        std::filesystem::remove_all(core::Paths::home(), ignored);
        ::_exit(3);
    };
    create(library, PhotoAssetKind::image, samples::image("photo.jpeg", "JPEG"));
    // Reached only if the import finished or failed without ever calling the hook.
    FAIL() << "the import was not interrupted";
}

TEST(PhotoLibraryImport, AnImportInterruptedBeforeItsRenameLeavesNothing) {
    const auto folder = core::Paths::home() / "Library";
    QProcess child;
    // Starting from the system environment keeps the settings the child needs to run, with only
    // the folder added.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KEEPSAKE_INTERRUPTED_LIBRARY", QString::fromStdString(folder.string()));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=PhotoLibraryImport.DISABLED_InterruptedChild"});
    ASSERT_TRUE(child.waitForFinished(60000));
    // Any other code means the child stopped somewhere else, and the checks below would prove
    // nothing about the rename.
    ASSERT_EQ(child.exitCode(), 3) << child.readAllStandardOutput().toStdString();
    EXPECT_FALSE(mediaFiles(folder).empty());  // the staged file is still there

    // Opening the library is what clears the staged file: it was there a line ago and must be gone
    // once the constructor and assets() have run.
    PhotoLibrary reopened(folder, core::Paths::home() / "authorization.sqlite3");
    EXPECT_TRUE(reopened.assets().empty());
    EXPECT_TRUE(mediaFiles(folder).empty());
}

TEST(PhotoLibraryAccess, AskingRecordsTheAnswerInThePlatformStore) {
    struct Case {
        std::optional<bool> promptAnswer;  // none: the default prompt, answered by the settings
        PhotoAuthorizationStatus status;
    };
    const Case cases[] = {
        {std::nullopt, PhotoAuthorizationStatus::authorized},
        {true, PhotoAuthorizationStatus::authorized},
        {false, PhotoAuthorizationStatus::denied},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(run);
        const auto folder = core::Paths::home() / ("Library" + std::to_string(run));
        // `run` is increased only after the folder above has used it, so the first case gets
        // Library0 and authorization0. A fresh store per case is what makes the status start as
        // undetermined.
        const auto store = core::Paths::home() / ("authorization" + std::to_string(run++) + ".sqlite3");
        std::atomic<int> prompts = 0;
        // The two thread flags start with the opposite of what is expected, so a callback that
        // never ran cannot pass by accident.
        std::atomic<bool> promptOnMain = false;
        std::atomic<bool> answered = false;
        std::atomic<bool> handlerOnMain = true;
        std::atomic<PhotoAuthorizationStatus> answer = PhotoAuthorizationStatus::notDetermined;
        {
            PhotoLibrary library(folder, store);
            EXPECT_EQ(library.authorizationStatus(), PhotoAuthorizationStatus::notDetermined);
            // With no prompt set, the library's default one answers, and the first case expects
            // that to grant access.
            if (c.promptAnswer) {
                library.setPrompt([&, granted = *c.promptAnswer](media::PhotoAccessLevel level, auto reply) {
                    EXPECT_EQ(level, media::PhotoAccessLevel::addOnly);
                    ++prompts;
                    promptOnMain = core::MainQueue::isMainThread();
                    reply(granted);
                });
            }
            // The prompt belongs on the main thread and this handler off it. `answered` is written
            // last, so once the wait sees it, the other two values are already in place.
            library.requestAuthorization(media::PhotoAccessLevel::addOnly, [&](PhotoAuthorizationStatus status) {
                handlerOnMain = core::MainQueue::isMainThread();
                answer = status;
                answered = true;
            });
            ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return answered.load(); }));
            EXPECT_EQ(answer.load(), c.status);
            EXPECT_FALSE(handlerOnMain);
            if (c.promptAnswer) {
                EXPECT_EQ(prompts, 1);
                EXPECT_TRUE(promptOnMain);
            }

            // Decided: asking again answers at once, without a prompt.
            answered = false;
            library.requestAuthorization(media::PhotoAccessLevel::addOnly, [&](PhotoAuthorizationStatus status) {
                answer = status;
                answered = true;
            });
            ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return answered.load(); }));
            EXPECT_EQ(answer.load(), c.status);
            if (c.promptAnswer) {
                // The count is still one, so the second request was answered from the recorded
                // decision.
                EXPECT_EQ(prompts, 1);
            }
        }
        // A new library on the same store, opened after the first one is gone, shows that the
        // decision was saved and not just held in memory.
        EXPECT_EQ(PhotoLibrary(folder, store).authorizationStatus(), c.status);
    }
}

TEST(PhotoLibraryAccess, TheSettingCanAnswerNo) {
    const auto settings = core::Paths::home() / "settings.json";
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // anything reads them.
    std::ofstream(settings) << R"({"photoLibraryPromptAnswer": "denied"})";
    ::setenv("KEEPSAKE_SETTINGS", settings.c_str(), 1);  // read on first use, which is below

    // The shared library lives as long as the process, so its settings have to be in place before
    // this first call. The other test that uses it does so in a child process.
    auto& library = PhotoLibrary::shared();
    EXPECT_EQ(library.folder(), core::Paths::picturesDirectory() / "Keepsake");
    std::atomic<bool> answered = false;
    std::atomic<PhotoAuthorizationStatus> answer = PhotoAuthorizationStatus::notDetermined;
    library.requestAuthorization(media::PhotoAccessLevel::addOnly, [&](PhotoAuthorizationStatus status) {
        answer = status;
        answered = true;
    });
    ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return answered.load(); }));
    EXPECT_EQ(answer.load(), PhotoAuthorizationStatus::denied);
    // The shared library keeps its decision in the data directory, apart from the folder that
    // holds the pictures.
    EXPECT_TRUE(std::filesystem::exists(core::Paths::dataDirectory() / "photo-library.sqlite3"));
}

TEST(PhotoLibraryAccess, ChangesNeedAccess) {
    for (const auto status : {PhotoAuthorizationStatus::notDetermined, PhotoAuthorizationStatus::restricted,
                              PhotoAuthorizationStatus::denied}) {
        SCOPED_TRACE(static_cast<int>(status));
        PhotoLibrary library(core::Paths::home() / "Library", core::Paths::home() / "authorization.sqlite3");
        // Overwrites the status the previous round left in the same store. The folder can be
        // reused too, since no round adds anything to it.
        library.setAuthorizationStatus(status);
        const auto outcome = create(library, PhotoAssetKind::image, samples::image("photo.jpeg", "JPEG"));
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(outcome.error->localizedDescription, "Access to the photo library was not granted.");
        EXPECT_TRUE(library.assets().empty());
    }
}

// Run in many child processes by the test below: uses the shared library and ends at once,
// while the library's queue may still be starting.
TEST(PhotoLibraryShutdown, DISABLED_ShortLivedChild) {
    // A child is expected to find no recorded decision, so an undetermined status also shows that
    // it does not see another process's store.
    EXPECT_EQ(PhotoLibrary::shared().authorizationStatus(), PhotoAuthorizationStatus::notDetermined);
}

// A fault in shutdown depends on timing and may not show in a single run. Sixteen rounds of
// sixteen processes give 256 exits, and running sixteen at once makes them compete for the
// processor, which varies how far the queue has come when each one ends.
TEST(PhotoLibraryShutdown, AShortProcessEndsCleanlyEveryTime) {
    constexpr int kAtOnce = 16;
    constexpr int kRounds = 16;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < kAtOnce; ++i) {
            // QProcess can be neither copied nor moved, so the vector holds pointers and can grow
            // while earlier children are running.
            auto& child = children.emplace_back(std::make_unique<QProcess>());
            // Merging the channels puts warnings from standard error into the output searched
            // below.
            child->setProcessChannelMode(QProcess::MergedChannels);
            child->start(QCoreApplication::applicationFilePath(),
                         {"--gtest_also_run_disabled_tests", "--gtest_filter=PhotoLibraryShutdown.DISABLED_ShortLivedChild"});
        }
        for (auto& child : children) {
            ASSERT_TRUE(child->waitForFinished(60000));
            const std::string output = child->readAll().toStdString();
            // A crash shows up as another exit status, while a failed expectation inside the child
            // changes only the exit code, so both are checked.
            EXPECT_EQ(child->exitStatus(), QProcess::NormalExit) << output;
            EXPECT_EQ(child->exitCode(), 0) << output;
            // A Qt warning about an event loop leaves the exit code at 0, so it can be noticed
            // only in the text.
            EXPECT_EQ(output.find("QEventLoop"), std::string::npos) << output;
        }
    }
}
