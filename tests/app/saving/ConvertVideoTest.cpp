/*
 * Runs save jobs on videos marked for conversion against a local backend and follows each from
 * download through FFmpeg to the photo library. The tests grant photo access and start a console
 * capture before building a SaveRun, then read its results and status texts, the captured command
 * lines and the files left behind. Temporary file names carry the item's index, which ties the
 * command, the saved path and the cleanup checks together. Two further tests call SaveManager's
 * percent and duration formatting directly, without a job.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/backend/Globals.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "tests/app/saving/SaveRun.h"
#include "tests/support/LocalBackend.h"

namespace {

// Returns whole lines, prefix included, in console order. Comparing the result with a one-element
// vector therefore checks both the text and that it was printed once.
std::vector<std::string> linesStartingWith(const core::testing::ConsoleCapture& console, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : console.lines())
        if (line.starts_with(prefix)) found.push_back(line);
    return found;
}

}  // namespace

TEST(ConvertVideo, PercentOfTheProcessedTimeStopsShortOfAHundred) {
    struct Case {
        double milliseconds, duration;
        std::optional<int> percent;
    };
    // The processed time is in milliseconds and the duration in seconds: 2500 of 10 x 1000 gives
    // 25. Fractions are cut off, not rounded, so 9899 gives 98 from 98.99, and 12000 is held at 99
    // instead of giving 120. A duration that is zero, negative or not a number gives no percent at
    // all.
    const Case cases[] = {
        {2500, 10, 25}, {12000, 10, 99}, {9999, 10, 99}, {9899, 10, 98}, {0, 10, 0},
        {5000, 0, std::nullopt}, {5000, std::nan(""), std::nullopt}, {5000, -3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        SCOPED_TRACE(c.duration);
        EXPECT_EQ(SaveManager::conversionPercent(c.milliseconds, c.duration), c.percent);
    }
}

TEST(ConvertVideo, DurationsPrintAsPlainDecimals) {
    // Whole numbers keep a ".0", and neither large nor tiny values switch to an exponent: 1e-7 has
    // to print as 0.0000001.
    const std::pair<double, const char*> cases[] = {
        {12.5, "12.5"}, {12.0, "12.0"}, {3.033333333333333, "3.033333333333333"}, {100000.0, "100000.0"},
        {123456789.0, "123456789.0"}, {0.1, "0.1"}, {0.0, "0.0"}, {1e-7, "0.0000001"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(SaveManager::durationText(seconds), text);
}

TEST(ConvertVideo, AMarkedVideoIsConvertedWithTheBuiltInCommandAndCleanedUp) {
    testsupport::LocalBackend backend;
    grantPhotoAccess();
    core::testing::ConsoleCapture console;
    SaveRun run({video(backend.url("/media/video-convert.mp4"), true)});

    // The streamed text is evaluated only when the assertion fails, so the error is not
    // dereferenced after a success.
    ASSERT_TRUE(run.allSucceeded) << run.results[0].error->errorDescription();
    const auto input = temporaryPath("parlo.mp4");
    const auto output = temporaryPath("parlo_converted_0.mp4");
    EXPECT_EQ(run.results[0].savedPath, output);
    EXPECT_EQ(linesStartingWith(console, "COMMAND: "),
              std::vector<std::string>{"COMMAND: -i " + input + " -c:v h264 -c:a aac -strict experimental " + output});
    const auto duration = linesStartingWith(console, "🔄 Video duration: ");
    ASSERT_EQ(duration.size(), 1u);
    EXPECT_TRUE(duration[0].ends_with(" seconds")) << duration[0];
    EXPECT_NE(duration[0].find("3."), std::string::npos) << duration[0];  // the fixture lasts about 3 s
    EXPECT_FALSE(linesStartingWith(console, "FFmpeg Log: ").empty());

    // The whole sequence: start, download progress, conversion, its progress, success, write.
    const auto& texts = run.statuses;
    EXPECT_EQ(texts.front(), "Downloading...\n\n0%");
    // Matches the bare text without a percent, which marks the moment when downloading gives way
    // to converting. The text before it exists, because the first one was just checked to be a
    // download text.
    const auto preparing = std::find(texts.begin(), texts.end(), "Preparing...");
    ASSERT_NE(preparing, texts.end());
    EXPECT_EQ(*(preparing - 1), "Downloading...\n\n100%");
    for (auto text = texts.begin() + 1; text != preparing; ++text) EXPECT_TRUE(text->starts_with("Downloading...\n\n"));
    // The three are the bare text, the 100% and the saving text. With fewer, the steps back from
    // the end and the loop below would leave the conversion's part of the list.
    ASSERT_GE(texts.end() - preparing, 3);
    EXPECT_EQ(*(texts.end() - 2), "Preparing...\n\n100%");
    EXPECT_EQ(texts.back(), "Saving...");
    // Percents may repeat but not fall, and they stop at 99 while FFmpeg runs. The 100% checked
    // above stands apart, as the second to last text.
    int last = 0;
    for (auto text = preparing + 1; text != texts.end() - 2; ++text) {
        ASSERT_TRUE(text->starts_with("Preparing...\n\n")) << *text;
        // The number parser stops at the percent sign, so "42%" gives 42.
        const int percent = std::stoi(text->substr(std::string("Preparing...\n\n").size()));
        EXPECT_GE(percent, last);
        EXPECT_LE(percent, 99);
        last = percent;
    }

    EXPECT_FALSE(std::filesystem::exists(input));
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_TRUE(temporaryFiles().empty());
    const auto assets = media::PhotoLibrary::shared().assets();
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].kind, media::PhotoAssetKind::video);
    EXPECT_NEAR(assets[0].duration, 3.0, 0.2);
}

// Each case puts its own template in the shared configuration and runs a whole job with it. Both
// placeholders are filled with the temporary paths wherever they occur, as the first case shows by
// naming the input twice, and the rest of the template reaches FFmpeg unchanged.
TEST(ConvertVideo, TheConfiguredTemplateIsUsedAsItComes) {
    testsupport::LocalBackend backend;
    grantPhotoAccess();
    const auto input = temporaryPath("parlo.mp4");
    const auto output = temporaryPath("parlo_converted_0.mp4");
    struct Case {
        std::string command;
        std::string logged;  // after "COMMAND: "
        std::optional<DownloadError> error;
    };
    const Case cases[] = {
        {"-i {input} -i {input} -map 0:v -map 1:a -c:v libx264 -preset ultrafast -c:a aac {output}",
         "-i " + input + " -i " + input + " -map 0:v -map 1:a -c:v libx264 -preset ultrafast -c:a aac " + output,
         std::nullopt},
        // FFmpeg succeeds without writing the output: the write of the missing file fails.
        {"-i {input} -f null -", "-i " + input + " -f null -",
         DownloadError::saveFailed("The file could not be read: No such file or directory.")},
        {"", "", std::nullopt},  // checked below: FFmpeg fails with nothing to do
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Globals::shared().conf.command = c.command;
        // A new capture for each case keeps the commands of earlier cases out of the comparison
        // below.
        core::testing::ConsoleCapture console;
        SaveRun run({video(backend.url("/media/video-convert.mp4"), true)});

        EXPECT_EQ(linesStartingWith(console, "COMMAND: "), std::vector<std::string>{"COMMAND: " + c.logged});
        ASSERT_EQ(run.results.size(), 1u);
        const auto& result = run.results[0];
        // An empty template is still logged, with nothing after the prefix. FFmpeg then fails with
        // its usage text, so the statuses stop at the bare "Preparing..." and the result has no
        // saved path.
        if (c.command.empty()) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->kind(), DownloadError::Kind::ffmpegFailed);
            EXPECT_NE(result.error->detail().find("usage"), std::string::npos) << result.error->detail();
            EXPECT_FALSE(result.savedPath);
            EXPECT_EQ(std::count(run.statuses.begin(), run.statuses.end(), "Preparing...\n\n100%"), 0);
            EXPECT_EQ(run.statuses.back(), "Preparing...");
        } else {
            EXPECT_EQ(result.error, c.error);
            // The path is set even in the case whose write fails: the conversion itself had
            // succeeded, and the job had already moved on to "Saving...".
            EXPECT_EQ(result.savedPath, output);
            EXPECT_EQ(run.statuses.back(), "Saving...");
        }
        EXPECT_TRUE(temporaryFiles().empty());
    }
}

// File names count items from zero and status texts count from one, so the second item is
// parlo_1.mp4 on disk and "2 of 3" on the card.
TEST(ConvertVideo, TheSecondOfThreeItemsConvertsIntoTheFileNumberedOne) {
    testsupport::LocalBackend backend;
    grantPhotoAccess();
    core::testing::ConsoleCapture console;
    SaveRun run({photo(backend.url("/media/photo.jpeg")), video(backend.url("/media/video-convert.mp4"), true),
                 video(backend.url("/media/video.mp4"), false)});

    EXPECT_TRUE(run.allSucceeded);
    EXPECT_EQ(run.results[1].savedPath, temporaryPath("parlo_converted_1.mp4"));
    const auto commands = linesStartingWith(console, "COMMAND: ");
    // The third item is a video too, but it isn't marked for conversion, so just one command may
    // be logged.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_NE(commands[0].find("-i " + temporaryPath("parlo_1.mp4") + " "), std::string::npos);
    EXPECT_TRUE(commands[0].ends_with(" " + temporaryPath("parlo_converted_1.mp4")));
    const auto& texts = run.statuses;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Preparing 2 of 3..."), texts.end());
    const auto done = std::find(texts.begin(), texts.end(), "Preparing 2 of 3...\n\n100%");
    ASSERT_NE(done, texts.end());
    EXPECT_EQ(*(done + 1), "Saving 2 of 3...");
    // The photo and the unmarked video must not report a preparing step of their own.
    for (const auto& text : texts) {
        if (text.starts_with("Preparing")) {
            EXPECT_TRUE(text.starts_with("Preparing 2 of 3...")) << text;
        }
    }
    EXPECT_EQ(media::PhotoLibrary::shared().assets().size(), 3u);
    EXPECT_TRUE(temporaryFiles().empty());
}
