/*
 * Measures generated clips and files that are no media, and checks when the FFmpeg library enters
 * this process.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/media/MediaDuration.h"
#include "tests/platform/media/MediaSamples.h"

TEST(MediaDuration, ReadsSecondsAndGivesZeroForWhatIsNoMedia) {
    struct Case {
        std::filesystem::path file;
        double seconds;
    };
    const auto mp4 = samples::video("two.mp4", 2);
    const auto transportStream = samples::video("two.ts", 2, {"-f", "mpegts"});
    // An empty path means that ffmpeg could not make the clip, so the test stops here instead of
    // blaming the duration reader.
    ASSERT_FALSE(mp4.empty());
    ASSERT_FALSE(transportStream.empty());
    const Case cases[] = {
        {mp4, 2.0},
        {transportStream, 2.0},
        {samples::text("page.html", "<html><body>Not found</body></html>"), 0},
        {samples::text("empty.mp4", ""), 0},
        {samples::folder() / "missing.mp4", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_NEAR(media::MediaDuration::seconds(c.file), c.seconds, 0.1);
    }
}

namespace {

bool libavformatIsLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("libavformat.so") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// A process that reads no video never pays for loading FFmpeg and its codec libraries.
TEST(MediaDuration, LoadsFFmpegOnlyWhenAVideoIsRead) {
    const auto mp4 = samples::video("one.mp4", 1);
    ASSERT_FALSE(mp4.empty());
    // The clip was made by a separate ffmpeg process, which loads nothing here. This holds only if
    // no earlier test in the same process has read a video.
    EXPECT_FALSE(libavformatIsLoaded());
    EXPECT_NEAR(media::MediaDuration::seconds(mp4), 1.0, 0.1);
    EXPECT_TRUE(libavformatIsLoaded());
}
