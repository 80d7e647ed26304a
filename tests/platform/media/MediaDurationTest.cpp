#include <gtest/gtest.h>

#include "platform/media/MediaDuration.h"
#include "tests/platform/media/MediaSamples.h"

TEST(MediaDuration, ReadsSecondsAndGivesZeroForWhatIsNoMedia) {
    struct Case {
        std::filesystem::path file;
        double seconds;
    };
    const auto mp4 = samples::video("two.mp4", 2);
    const auto transportStream = samples::video("two.ts", 2, {"-f", "mpegts"});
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
