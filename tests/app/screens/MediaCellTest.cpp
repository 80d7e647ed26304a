// The media card: the video badge, the rounded card and the preview loaded over the placeholder.
#include <gtest/gtest.h>

#include <QImage>

#include "app/screens/MediaCell.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/ui/host/AppearanceWatcher.h"
#include "platform/ui/testing/Driver.h"
#include "tests/support/LocalBackend.h"

namespace {

// Drives one media card through its states and measures the result in the card's own coordinates.
// configure() takes the video flag and the preview address; the badge and the image view then show
// what came of them, at once for the placeholder and after a wait for a loaded preview. The tests
// reuse a single cell across their cases, so they also cover what a recycled cell must undo from
// its previous use. The sizes are in points, while the colours are read from rendered pixels.
ui::Rect inCard(const MediaCell& cell, const ui::View& view) {
    return view.convertRect(view.bounds(), cell.containerView.get());
}

}  // namespace

TEST(MediaCell, ShowsTheBadgeForVideosAndThePreviewOverThePlaceholder) {
    testsupport::LocalBackend backend;
    ui::testing::Driver driver({330, 500});
    auto cell = std::make_shared<MediaCell>();
    cell->setFrame({0, 0, 330, 500});
    driver.root().addSubview(cell);
    const auto placeholder = ui::Image::named("post-placeholder");

    struct Case {
        const char* name;
        std::optional<bool> isVideo;
        std::optional<std::string> thumbnail;
        bool badge;
        bool loads;
    };
    // The cases run in this order on the same cell. The photo must hide the badge that the video
    // showed, and the third case must bring the placeholder back over the photo loaded before it.
    const Case cases[] = {
        {"video", true, backend.url("/media/video-thumb.jpeg"), true, true},
        {"reused for a photo", false, backend.url("/media/photo-thumb.jpeg"), false, true},
        {"no flag, no preview", std::nullopt, std::nullopt, false, false},
        {"not a URL", true, std::string("::not a url"), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cell->configure(c.isVideo, c.thumbnail);
        driver.runUntilIdle();
        EXPECT_EQ(cell->videoBadge->isHidden(), !c.badge);
        if (c.loads) {
            // The preview arrives later through the run loop. A width other than the placeholder's
            // is the sign that it has replaced it, so the media files need a width of their own.
            ASSERT_TRUE(core::testing::RunLoop::current().waitUntil(
                [&] { return cell->imageView->image() && cell->imageView->image()->size().width != placeholder->size().width; }, 30));
        } else {
            ASSERT_NE(cell->imageView->image(), nullptr);
            EXPECT_EQ(cell->imageView->image()->size().width, placeholder->size().width);
        }
        // The name is compared as a std::string because two char pointers would be compared by
        // address.
        if (c.name == std::string("video")) driver.savePng("media-cell-video");
    }
    driver.render();
    EXPECT_EQ(cell->videoBadge->text(), "VIDEO");
    // The last case left the video flag set, so the badge is showing when it is measured.
    const ui::Rect badge = inCard(*cell, *cell->videoBadge);
    EXPECT_EQ(badge.width, 60);
    EXPECT_EQ(badge.height, 24);
    EXPECT_EQ(badge.y, 12);
    // The badge spans x from 258 to 318 in a card 330 wide, which leaves 12 points on its right.
    EXPECT_EQ(badge.maxX(), 330 - 12);
    EXPECT_EQ(inCard(*cell, *cell->imageView).size().width, 330);
    EXPECT_EQ(cell->containerView->cornerRadius(), 16);
    EXPECT_EQ(cell->imageView->cornerRadius(), 16);
    EXPECT_EQ(cell->containerView->borderWidth(), 1);
    EXPECT_EQ(cell->containerView->borderColor(), ui::Color::systemGray4());
}

TEST(MediaCell, ItsCardAndBadgeFollowTheCellsSize) {
    auto cell = std::make_shared<MediaCell>();
    for (const ui::Size size : {ui::Size{330, 500}, ui::Size{300, 400}, ui::Size{200, 300}}) {
        SCOPED_TRACE(size.width);
        cell->setFrame({0, 0, size.width, size.height});
        // This cell is in no window, so the layout pass that moves the subviews to the new size is
        // run by hand.
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->containerView->frame(), (ui::Rect{0, 0, size.width, size.height}));
        EXPECT_EQ(cell->imageView->frame(), (ui::Rect{0, 0, size.width, size.height}));
        // The badge keeps its size and its distance from the right edge: its x is 258, 228 and 128
        // for the three widths.
        EXPECT_EQ(cell->videoBadge->frame(), (ui::Rect{size.width - 12 - 60, 12, 60, 24}));
    }
}

TEST(MediaCell, ThePlaceholderIsDrawnInTheGreysOfTheAppearance) {
    ui::testing::Driver driver({300, 300});
    auto cell = std::make_shared<MediaCell>();
    cell->setFrame({0, 0, 300, 300});
    driver.root().addSubview(cell);
    // With no preview address nothing is loaded later, so the placeholder stays for both
    // appearances.
    cell->configure(false, std::nullopt);
    driver.runUntilIdle();
    // The drawing fills the square card as it is: its background, and the sun of its picture.
    const auto pixel = [&](ui::Point p) { return driver.render().pixelColor(int(p.x * 2), int(p.y * 2)).name().toStdString(); };
    for (const auto appearance : {ui::Appearance::dark, ui::Appearance::light}) {
        SCOPED_TRACE(appearance == ui::Appearance::dark ? "dark" : "light");
        // The cell is not configured again after the change. pixel() renders anew on each call, so
        // the colours read are those of the appearance just applied.
        ui::AppearanceWatcher::apply(appearance);
        // Points are doubled into pixels: {40, 40} is read at (80, 80) of the rendered picture.
        EXPECT_EQ(pixel({40, 40}), ui::Color::systemGray6().resolved(appearance).name().toStdString());
        EXPECT_EQ(pixel({128, 132}), ui::Color::systemGray3().resolved(appearance).name().toStdString());
    }
    driver.savePng("media-cell-placeholder");
}
