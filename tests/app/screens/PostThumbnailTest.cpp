// The post thumbnail: the centre square, 60 x 60 pixels, JPEG in base64, from a picture or
// from the backend's files when the first card is not loaded.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <optional>
#include <string>

#include "app/screens/PostThumbnail.h"
#include "platform/core/MainQueue.h"
#include "platform/core/testing/RunLoop.h"
#include "tests/support/LocalBackend.h"

namespace {

// Three bands across the longer side: red, green (the centre square), blue.
QImage banded(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    const bool wide = width >= height;
    const int side = std::min(width, height);
    // For 120 x 80 the side is 80 and the margin 20: columns 0 to 19 are red, 20 to 99 green and
    // 100 to 119 blue. A square has margin 0 and is green all over.
    const int margin = ((wide ? width : height) - side) / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int along = wide ? x : y;
            image.setPixelColor(x, y, along < margin ? Qt::red : along >= margin + side ? Qt::blue : Qt::green);
        }
    }
    return image;
}

// Gives a null image when the text does not decode to a JPEG, so callers see a failure as a null
// image or a wrong size.
QImage decoded(const std::string& thumbnail) {
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(thumbnail)), "JPEG");
}

}  // namespace

TEST(PostThumbnail, CropsTheCentreSquareAndEncodes60PixelJpeg) {
    struct Case {
        const char* name;
        int width, height;
        double scale;
        ui::Size croppedPoints;
    };
    // The cropped size is in points, the shorter side in pixels divided by the scale: 160 / 2 = 80
    // for the tall picture and 900 / 3 = 300 for the large one.
    const Case cases[] = {
        {"wide, scale 1", 120, 80, 1, {80, 80}},
        {"tall, scale 2", 160, 240, 2, {80, 80}},
        {"square", 60, 60, 1, {60, 60}},
        {"large", 1200, 900, 3, {300, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = ui::Image::fromQImage(banded(c.width, c.height), c.scale);
        auto square = PostThumbnail::cropToSquare(image);
        EXPECT_EQ(square->size().width, c.croppedPoints.width);
        EXPECT_EQ(square->size().height, c.croppedPoints.height);
        // Only the centre band is left, at the source's scale.
        const QImage pixels = square->toQImage();
        // Back in pixels the large crop is 300 * 3 = 900 wide, so the crop itself does not reduce
        // the picture; encode does that.
        EXPECT_EQ(pixels.width(), qRound(c.croppedPoints.width * c.scale));
        EXPECT_EQ(pixels.pixelColor(0, 0), QColor(Qt::green));
        // Two opposite corners are enough: a crop that is off centre in either direction takes in
        // some red or blue at one of them.
        EXPECT_EQ(pixels.pixelColor(pixels.width() - 1, pixels.height() - 1), QColor(Qt::green));

        auto thumbnail = PostThumbnail::encode(image);
        ASSERT_TRUE(thumbnail.has_value());
        // The text has to stay on one line, without the breaks that some base64 encoders insert.
        EXPECT_EQ(thumbnail->find('\n'), std::string::npos);
        const QImage jpeg = decoded(*thumbnail);
        ASSERT_FALSE(jpeg.isNull());
        EXPECT_EQ(jpeg.size(), QSize(60, 60));
        // JPEG changes colours slightly, so the pixel is taken a little inside the corner and
        // compared with limits instead of an exact green.
        const QColor corner = jpeg.pixelColor(2, 2);
        EXPECT_GT(corner.green(), 200);
        EXPECT_LT(corner.red(), 60);
    }
    // The placeholder drawing is redrawn at the same size.
    auto placeholder = PostThumbnail::encode(ui::Image::named("post-placeholder"));
    ASSERT_TRUE(placeholder.has_value());
    EXPECT_EQ(decoded(*placeholder).size(), QSize(60, 60));
    // A missing picture, and below it bytes that are no picture, give an empty result rather than
    // an empty string.
    EXPECT_FALSE(PostThumbnail::encode(nullptr).has_value());
    EXPECT_FALSE(PostThumbnail::makeThumbnail(std::string("<html>not a picture</html>")).has_value());
}

TEST(PostThumbnail, FetchesTheFirstItemsPreviewOrFileWhenNoCardIsLoaded) {
    testsupport::LocalBackend backend;
    struct Case {
        const char* name;
        Media first;
        bool expectThumbnail;
        bool atOnce;
    };
    // The flag decides which address is used: a video needs its preview, while a photo, or an item
    // without a flag, uses the file. A video without a preview therefore ends at once with
    // nothing, although it has a file address.
    const Case cases[] = {
        {"video: its preview", {true, backend.url("/media/video-thumb.jpeg"), backend.url("/media/none.mp4"), false}, true, false},
        {"photo: the file itself", {false, backend.url("/media/none.jpeg"), backend.url("/media/photo.jpeg"), false}, true, false},
        {"no flag: a photo", {std::nullopt, std::nullopt, backend.url("/media/photo.jpeg"), std::nullopt}, true, false},
        {"an error page", {false, std::nullopt, backend.url("/media/error-page.jpeg"), std::nullopt}, false, false},
        {"a missing file", {false, std::nullopt, backend.url("/fault/status/404?body=gone"), std::nullopt}, false, false},
        {"no address", {true, std::nullopt, backend.url("/media/video.mp4"), std::nullopt}, false, true},
        {"not a URL", {false, std::nullopt, std::string("not a url"), std::nullopt}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The outer optional tells whether the callback has run, the inner one what it brought.
        // With a single one, a failed thumbnail would look the same as an answer still to come.
        std::optional<std::optional<std::string>> received;
        bool onMainThread = false;
        // The null picture stands for a card that is not loaded. The callback writes to local
        // variables, so the wait below has to see it run before they go out of scope.
        PostThumbnail::make({c.first, Media{}}, nullptr, [&](std::optional<std::string> thumbnail) {
            onMainThread = core::MainQueue::isMainThread();
            received = std::move(thumbnail);
        });
        // Read right after make returns and before the run loop turns: an item with no usable
        // address must have answered by now, and one that needs a request must not have.
        EXPECT_EQ(received.has_value(), c.atOnce);
        ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return received.has_value(); }, 30));
        EXPECT_TRUE(onMainThread);
        EXPECT_EQ(received->has_value(), c.expectThumbnail);
        if (c.expectThumbnail) {
            EXPECT_EQ(decoded(**received).size(), QSize(60, 60));
        }
    }
    // Starts as false and turns true only if the callback runs with no thumbnail. There is no
    // wait, so an empty list has to be answered before make returns.
    bool empty = false;
    PostThumbnail::make({}, nullptr, [&](std::optional<std::string> thumbnail) { empty = !thumbnail; });
    EXPECT_TRUE(empty);
}
