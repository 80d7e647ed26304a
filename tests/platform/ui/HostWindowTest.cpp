// The window draws only when asked: after a change, and frame after frame while something moves.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "platform/core/testing/RunLoop.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/host/HostWindow.h"
#include "platform/ui/rendering/Renderer.h"
#include "platform/ui/view/Animation.h"

using namespace ui;

namespace {
// Draws one frame the way a paint would. The image is thrown away; the tests that use this look
// only at whether another frame is pending.
void frame(HostWindow& window) {
    QImage image(390, 844, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    window.renderFrame(painter);
}
// Moves the test run loop's clock on without drawing, so a pending frame stays pending until
// frame() is called.
void step(double seconds) { core::testing::RunLoop::current().advance(seconds); }
}  // namespace

TEST(HostWindow, RepaintsOnlyWhenSomethingChangedOrMoves) {
    HostWindow window;
    EXPECT_EQ(window.pointSize(), (Size{390, 844}));
    auto label = std::make_shared<Label>("Idle");
    label->setFrame({20, 100, 200, 30});
    window.rootView().addSubview(label);
    EXPECT_TRUE(window.framePending());
    // Drawing settles the request; without this step the check after the idle second would still
    // see the label's first frame as pending.
    frame(window);
    EXPECT_FALSE(window.framePending());
    step(1.0);
    EXPECT_FALSE(window.framePending()) << "nothing changed, nothing to draw";

    label->setText("Busy");
    EXPECT_TRUE(window.framePending());
    frame(window);

    // An animation asks for the next frame until it has ended.
    animate(0.1, [&] { label->setAlpha(0); });
    EXPECT_TRUE(window.framePending());
    // The five steps reach 5/60 s, about 0.083 s, which is still short of the animation's 0.1 s,
    // so each of them must leave a frame pending.
    for (int i = 0; i < 5; ++i) {  // 0.1 s is six frames
        frame(window);
        step(1.0 / 60);
        EXPECT_TRUE(window.framePending()) << i;
    }
    frame(window);
    // This step goes well past the end of the animation. The frame after it draws the final state,
    // and only then may the requests stop.
    step(1.0);
    frame(window);
    step(1.0);
    EXPECT_FALSE(window.framePending());

    // So does a spinning indicator, until it stops.
    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::large);
    window.rootView().addSubview(spinner);
    spinner->startAnimating();
    frame(window);
    step(1.0 / 60);
    EXPECT_TRUE(window.framePending());
    spinner->stopAnimating();
    // Stopping also hides the spinner, which is a change of its own, so one more frame is drawn
    // before the window is expected to be quiet.
    frame(window);
    step(1.0);
    EXPECT_FALSE(window.framePending());
    EXPECT_TRUE(spinner->isHidden());
}

TEST(HostWindow, ResizingMovesTheRootAndItsFlexibleContent) {
    HostWindow window;
    auto content = std::make_shared<View>(window.rootView().bounds());
    // The content starts out as large as the root, so with both dimensions flexible it must match
    // the root exactly after the resize.
    content->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    window.rootView().addSubview(content);
    window.resizeTo({800, 600});
    EXPECT_EQ(window.rootView().frame(), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(content->frame(), (Rect{0, 0, 800, 600}));
}

// Compares what is on the screen with a complete new rendering of the same tree. Pixels left
// behind by a partial repaint, or not repainted at all, make the two images differ.
TEST(HostWindow, ItsBackingStoreShowsWhatAFreshPaintShows) {
    HostWindow window({200, 240});
    auto card = std::make_shared<View>(Rect{20, 20, 120, 60});
    card->setBackgroundColor(Color::systemBlue());
    card->setCornerRadius(12);
    // The shadow reaches outside the card's frame, so moving or hiding the card must also clear
    // pixels beyond that frame.
    card->setShadowOpacity(0.4f);
    card->setShadowRadius(8);
    window.rootView().addSubview(card);
    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::large);
    spinner->setCenter({100, 160});
    window.rootView().addSubview(spinner);
    window.show();
    auto& loop = core::testing::RunLoop::current();
    // Frames come from the window system's update requests, in real time.
    auto shown = [&] {
        EXPECT_TRUE(loop.waitUntil([&] { return !window.framePending(); }));
        // Lets remaining events run before the grab. The grab is then converted because QImage
        // treats images of different formats as unequal.
        loop.runUntilIdle();
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // Rendered at one pixel per point, so both images have the same size only on a screen of ratio
    // 1.
    auto fresh = [&] { return Renderer().renderToImage(window.rootView(), window.pointSize(), 1); };
    EXPECT_TRUE(shown() == fresh()) << "shown";

    card->setFrame({60, 90, 100, 50});
    EXPECT_TRUE(window.framePending());
    EXPECT_TRUE(shown() == fresh()) << "moved";

    spinner->startAnimating();
    // The spinner is still running when each comparison is made, so every step has to ask for a
    // new frame and show the turned spinner.
    for (int i = 0; i < 4; ++i) {
        step(0.1);
        EXPECT_TRUE(window.framePending()) << i;
        EXPECT_TRUE(shown() == fresh()) << "turned " << i;
    }
    spinner->stopAnimating();
    card->setHidden(true);
    EXPECT_TRUE(shown() == fresh()) << "stopped and hidden";
    // Hiding and stopping must also end the requests: a second later nothing may be pending.
    step(1);
    EXPECT_FALSE(window.framePending());
}
