/*
 * Runs the shared save manager against a local backend and checks three sides of each run: the
 * callbacks' texts and results, the assets in the photo library, and what is left in the temporary
 * folder. Most tests build a SaveRun, whose constructor starts the run and waits for completion,
 * so the expectations can follow directly. Manager and library are shared, so photo access has to
 * be set before a run starts, and saved assets add up over the runs of one test. Expected asset
 * counts are absolute, which means a test relies on finding the library empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tests/app/saving/SaveRun.h"
#include "tests/support/LocalBackend.h"

using media::PhotoAssetKind;
using media::PhotoAuthorizationStatus;

namespace {

// The download progress texts between the start text and the next step: rising, ending at 100.
void expectDownloadProgress(const std::vector<std::string>& statuses, std::size_t from, std::size_t to,
                            const std::string& prefix) {
    // Starting at -1 lets a first text of 0% pass. It also makes an empty range fail, because the
    // final check then sees -1 instead of 100.
    int last = -1;
    for (std::size_t i = from; i < to; ++i) {
        ASSERT_TRUE(statuses[i].starts_with(prefix)) << statuses[i];
        // Parsing stops at the first character that is not a digit, so "42%" gives 42. The text is
        // then rebuilt from that number and compared, which catches anything else after it, such
        // as "42.5%".
        const int percent = std::stoi(statuses[i].substr(prefix.size()));
        // Equal neighbours are allowed: the same percentage may be reported twice, but it may not
        // fall.
        EXPECT_GE(percent, last);
        EXPECT_EQ(statuses[i], prefix + std::to_string(percent) + "%");
        last = percent;
    }
    EXPECT_EQ(last, 100);
}

// Keeps the library's order, so comparing the result checks the sequence of saves as well as their
// number.
std::vector<PhotoAssetKind> libraryKinds() {
    std::vector<PhotoAssetKind> kinds;
    for (const auto& asset : media::PhotoLibrary::shared().assets()) kinds.push_back(asset.kind);
    return kinds;
}

}  // namespace

TEST(SaveManagerSingleRun, AFileThatCannotBePlacedFailsWithTheErrorsOwnDescription) {
    testsupport::LocalBackend backend;
    grantPhotoAccess();
    // A folder with something in it cannot be removed to make room for the download.
    std::filesystem::create_directories(temporaryPath("parlo.jpeg") + "/inside");
    SaveRun run({photo(backend.url("/media/photo.jpeg"))});
    ASSERT_EQ(run.results.size(), 1u);
    // The expected text is taken from the standard library's own message for the error code, so
    // the test does not depend on how the platform words it.
    EXPECT_EQ(run.results[0].error, DownloadError::saveFailed(std::make_error_code(std::errc::directory_not_empty).message()));
}

TEST(SaveManagerSingleRun, SavesOnePhotoWithPercentages) {
    testsupport::LocalBackend backend;
    grantPhotoAccess();
    const Media item = photo(backend.url("/media/photo.jpeg"));
    SaveRun run({item});

    // Three is the minimum: the start text, at least one progress text and the saving text. The
    // range checked below runs from index 1 up to, but not including, the last entry.
    ASSERT_GE(run.statuses.size(), 3u);
    EXPECT_EQ(run.statuses.front(), "Downloading...\n\n0%");
    EXPECT_EQ(run.statuses.back(), "Saving...");
    expectDownloadProgress(run.statuses, 1, run.statuses.size() - 1, "Downloading...\n\n");
    EXPECT_FALSE(run.callbacksOffMainThread);

    EXPECT_EQ(run.completions, 1);
    EXPECT_TRUE(run.allSucceeded);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_EQ(run.results[0].media, item);
    EXPECT_TRUE(run.results[0].success);
    EXPECT_FALSE(run.results[0].error);
    EXPECT_EQ(run.results[0].savedPath, temporaryPath("parlo.jpeg"));
    // The result still names the path the download had in the temporary folder, although the file
    // is no longer there once the library holds the photo.
    EXPECT_FALSE(std::filesystem::exists(*run.results[0].savedPath));
    EXPECT_TRUE(temporaryFiles().empty());

    const auto assets = media::PhotoLibrary::shared().assets();
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].kind, PhotoAssetKind::image);
    // The download is named .jpeg, while the library's copy carries .jpg.
    EXPECT_EQ(std::filesystem::path(assets[0].fileName).extension(), ".jpg");
    EXPECT_TRUE(std::filesystem::exists(media::PhotoLibrary::shared().folder() / assets[0].fileName));
    EXPECT_EQ(media::PhotoLibrary::shared().folder(), core::Paths::picturesDirectory() / "Keepsake");
}

TEST(SaveManagerSingleRun, FailuresEndTheRunWithTheirError) {
    testsupport::LocalBackend backend;
    grantPhotoAccess();
    struct Case {
        Media item;
        DownloadError error;
        std::vector<std::string> statuses;  // empty: not checked
        std::optional<std::string> savedPath;
    };
    // savedPath shows how far an item got. It is set when the download was placed and the library
    // then refused it, and absent when the item failed before there was a file, as with a dropped
    // connection or an unusable URL.
    const Case cases[] = {
        // An error page is saved like the picture it stands for, and the library refuses it.
        {photo(backend.url("/media/error-page.jpeg")), DownloadError::saveFailed("The file is not an image that can be read."),
         {}, temporaryPath("parlo.jpeg")},
        // No announced length: no percentage until the next step.
        {photo(backend.url("/fault/chunked?bytes=5000")), DownloadError::saveFailed("The file is not an image that can be read."),
         {"Downloading...\n\n0%", "Saving..."}, temporaryPath("parlo.jpeg")},
        {photo(backend.url("/fault/drop?bytes=400000")), DownloadError::networkError("The network connection was lost."),
         {}, std::nullopt},
        {photo("not a url"), DownloadError::invalidURL(), {"Downloading...\n\n0%"}, std::nullopt},
        {Media{}, DownloadError::invalidURL(), {"Downloading...\n\n0%"}, std::nullopt},
    };
    // The runs that get as far as a file use the same name, parlo.jpeg, so the folder has to be
    // empty again after each case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.url.value_or("no url"));
        SaveRun run({c.item});
        EXPECT_EQ(run.completions, 1);
        EXPECT_FALSE(run.allSucceeded);
        ASSERT_EQ(run.results.size(), 1u);
        EXPECT_FALSE(run.results[0].success);
        EXPECT_EQ(run.results[0].error, c.error);
        EXPECT_EQ(run.results[0].savedPath, c.savedPath);
        if (!c.statuses.empty()) {
            EXPECT_EQ(run.statuses, c.statuses);
        }
        // Holds for an invalid or absent URL too: the start text is sent before the item fails.
        EXPECT_EQ(run.statuses.front(), "Downloading...\n\n0%");
        EXPECT_TRUE(temporaryFiles().empty());
    }
    EXPECT_TRUE(media::PhotoLibrary::shared().assets().empty());
}

// One failure makes the whole run unsuccessful, yet the items after it are still saved. The
// failing item is in the middle in the first case and at the front in the second.
TEST(SaveManagerSequentialRun, AFailedItemIsRecordedAndTheNextFollows) {
    testsupport::LocalBackend backend;
    grantPhotoAccess();
    struct Case {
        std::vector<Media> items;
        std::vector<std::optional<DownloadError>> errors;
        std::vector<PhotoAssetKind> saved;
    };
    const Media noUrl{false, std::nullopt, std::nullopt, std::nullopt};
    const Case cases[] = {
        {{photo(backend.url("/media/photo.jpeg")), noUrl, photo(backend.url("/media/photo.jpeg"))},
         {std::nullopt, DownloadError::invalidURL(), std::nullopt},
         {PhotoAssetKind::image, PhotoAssetKind::image}},
        {{photo(backend.url("/fault/drop?bytes=400000")), photo(backend.url("/media/photo.jpeg")),
          video(backend.url("/media/video.mp4"), false)},
         {DownloadError::networkError("The network connection was lost."), std::nullopt, std::nullopt},
         {PhotoAssetKind::image, PhotoAssetKind::video}},
    };
    // The library is not emptied between the cases, so the expectation grows with it: two images
    // after the first case, then three images and a video after the second.
    std::vector<PhotoAssetKind> savedSoFar;
    for (const auto& c : cases) {
        SaveRun run(c.items);
        EXPECT_EQ(run.completions, 1);
        EXPECT_FALSE(run.allSucceeded);
        EXPECT_FALSE(run.callbacksOffMainThread);
        ASSERT_EQ(run.results.size(), c.items.size());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(run.results[i].media, c.items[i]);
            EXPECT_EQ(run.results[i].error, c.errors[i]);
            EXPECT_EQ(run.results[i].success, !c.errors[i]);
            if (c.errors[i]) {
                EXPECT_FALSE(run.results[i].savedPath);
            } else {
                // The number in the name is the item's index in the list, not a count of
                // successes. In the first case the third item is parlo_2.jpeg even though the
                // second one failed. An absent isVideo compares unequal to true and so gives
                // .jpeg.
                EXPECT_EQ(run.results[i].savedPath,
                          temporaryPath("parlo_" + std::to_string(i) + (c.items[i].isVideo == true ? ".mp4" : ".jpeg")));
            }
        }
        savedSoFar.insert(savedSoFar.end(), c.saved.begin(), c.saved.end());
        EXPECT_EQ(libraryKinds(), savedSoFar);
        EXPECT_TRUE(temporaryFiles().empty());
    }
}

TEST(SaveManagerSequentialRun, TextsCountTheItems) {
    testsupport::LocalBackend backend;
    grantPhotoAccess();
    // isVideo absent is a photo; a video not marked for conversion is saved as it came.
    const Media plain{std::nullopt, std::nullopt, backend.url("/media/photo.jpeg"), std::nullopt};
    SaveRun run({plain, Media{}, video(backend.url("/media/video.mp4"), std::nullopt)});

    EXPECT_FALSE(run.allSucceeded);
    const auto& texts = run.statuses;
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Downloading 1 of 3...\n\n0%");
    const auto saving1 = std::find(texts.begin(), texts.end(), "Saving 1 of 3...");
    ASSERT_NE(saving1, texts.end());
    // The first item's progress texts lie between its start text at index 0 and its saving text,
    // so the position found above is the exclusive end of the range.
    expectDownloadProgress(texts, 1, static_cast<std::size_t>(saving1 - texts.begin()), "Downloading 1 of 3...\n\n");
    // The item without a URL starts and is settled at once.
    ASSERT_LT(saving1 + 2, texts.end());
    EXPECT_EQ(*(saving1 + 1), "Downloading 2 of 3...\n\n0%");
    EXPECT_EQ(*(saving1 + 2), "Downloading 3 of 3...\n\n0%");
    EXPECT_EQ(texts.back(), "Saving 3 of 3...");
    // The video's conversion flag is absent here, and no text beginning with "Preparing" may
    // appear for it.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const auto& text) { return text.starts_with("Preparing"); }), 0);
    EXPECT_EQ(libraryKinds(), (std::vector{PhotoAssetKind::image, PhotoAssetKind::video}));
    EXPECT_EQ(run.results[1].error, DownloadError::invalidURL());
}

TEST(SaveManagerAccess, WithoutAccessEveryItemIsDenied) {
    struct Case {
        PhotoAuthorizationStatus status;
        std::optional<bool> promptAnswer;  // set: the user is asked and answers so
        std::size_t items;
        bool succeeds;
    };
    // The two rows without items show that success is not just the absence of failed items: an
    // empty list fails when access is denied and succeeds when the user grants it.
    const Case cases[] = {
        {PhotoAuthorizationStatus::denied, std::nullopt, 2, false},
        {PhotoAuthorizationStatus::restricted, std::nullopt, 1, false},
        {PhotoAuthorizationStatus::denied, std::nullopt, 0, false},
        {PhotoAuthorizationStatus::notDetermined, false, 2, false},
        {PhotoAuthorizationStatus::notDetermined, true, 0, true},
    };
    auto& library = media::PhotoLibrary::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        SCOPED_TRACE(c.items);
        // Set anew for each case, because an answered prompt changes the stored status and would
        // otherwise carry over into the next row.
        library.setAuthorizationStatus(c.status);
        int prompts = 0;
        library.setPrompt([&, answer = c.promptAnswer.value_or(false)](media::PhotoAccessLevel level, auto reply) {
            EXPECT_EQ(level, media::PhotoAccessLevel::addOnly);
            ++prompts;
            reply(answer);
        });
        // The parentheses choose the constructor that makes c.items copies. No backend is started
        // in this test, and the empty status list below shows that no download was begun.
        const std::vector<Media> items(c.items, photo("http://127.0.0.1:1/photo.jpeg"));
        SaveRun run(items);

        EXPECT_EQ(prompts, c.promptAnswer ? 1 : 0);
        EXPECT_TRUE(run.statuses.empty());
        EXPECT_EQ(run.completions, 1);
        EXPECT_EQ(run.allSucceeded, c.succeeds);
        ASSERT_EQ(run.results.size(), c.items);
        // Passes trivially for the rows with no items; there the size check above does the work.
        for (const auto& result : run.results) {
            EXPECT_FALSE(result.success);
            EXPECT_EQ(result.error, DownloadError::permissionDenied());
            EXPECT_FALSE(result.savedPath);
        }
    }
}

// Access is deliberately not granted first: the test needs the status to be undecided and the
// default prompt to be in place.
TEST(SaveManagerAccess, AnUndecidedUserIsAskedAndTheRunGoesOn) {
    testsupport::LocalBackend backend;
    // The default prompt answers with the built-in setting: granted.
    SaveRun run({photo(backend.url("/media/photo.jpeg"))});
    EXPECT_EQ(media::PhotoLibrary::shared().authorizationStatus(), PhotoAuthorizationStatus::authorized);
    EXPECT_TRUE(run.allSucceeded);
    EXPECT_EQ(run.statuses.front(), "Downloading...\n\n0%");
}

TEST(SaveManagerRuns, AnEmptyListWithAccessSucceedsSilently) {
    grantPhotoAccess();
    // The spelled-out type selects the constructor that starts a run. A default-constructed
    // SaveRun would start nothing and record no completion.
    SaveRun run(std::vector<Media>{});
    EXPECT_TRUE(run.statuses.empty());
    EXPECT_EQ(run.completions, 1);
    EXPECT_TRUE(run.allSucceeded);
    EXPECT_TRUE(run.results.empty());
}

TEST(SaveManagerRuns, ASecondRunWhileOneIsInProgressIsRefused) {
    testsupport::LocalBackend backend;
    grantPhotoAccess();
    // Default-constructed so that both runs can be started by hand before anything waits; the
    // other constructor would see the first run through to its end.
    SaveRun run;
    run.install();
    const std::vector<Media> first{photo(backend.url("/media/photo.jpeg"))};
    const std::vector<Media> second{photo(backend.url("/media/photo.jpeg")), Media{}};
    SaveManager::shared().saveMedias(first);
    // Called before the run loop gets a turn, so the first run is still in progress. The refusal
    // is reported through the same callbacks, with one failed result for each item of the second
    // list.
    SaveManager::shared().saveMedias(second);
    core::testing::RunLoop::current().runUntilIdle();
    ASSERT_GE(run.completions, 1);
    EXPECT_FALSE(run.allSucceeded);
    // SaveRun keeps the results of the latest completion, so two entries identify the refused
    // list; the first run has a single item.
    ASSERT_EQ(run.results.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(run.results[i].media, second[i]);
        EXPECT_EQ(run.results[i].error, DownloadError::unknownError());
    }

    // Completions are counted over the life of the SaveRun: the refusal is the first, the end of
    // the original run the second and the later run the third.
    run.wait(2);  // the first run carries on undisturbed
    EXPECT_TRUE(run.allSucceeded);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_TRUE(run.results[0].success);

    SaveManager::shared().saveMedias(first);  // and once it has ended, a new run starts
    run.wait(3);
    EXPECT_TRUE(run.allSucceeded);
    // One photo comes from the first run and one from the third. The refused run added nothing.
    EXPECT_EQ(media::PhotoLibrary::shared().assets().size(), 2u);
}
