// The window draws only when asked: after a change, and frame after frame while something moves.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/core/testing/RunLoop.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/host/HostWindow.h"
#include "platform/ui/view/Animation.h"

using namespace ui;

namespace {
void frame(HostWindow& window) {
    QImage image(390, 844, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    window.renderFrame(painter);
}
void step(double seconds) { core::testing::RunLoop::current().advance(seconds); }
}  // namespace

TEST(HostWindow, RepaintsOnlyWhenSomethingChangedOrMoves) {
    HostWindow window;
    EXPECT_EQ(window.pointSize(), (Size{390, 844}));
    auto label = std::make_shared<Label>("Idle");
    label->setFrame({20, 100, 200, 30});
    window.rootView().addSubview(label);
    EXPECT_TRUE(window.framePending());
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
    for (int i = 0; i < 5; ++i) {  // 0.1 s is six frames
        frame(window);
        step(1.0 / 60);
        EXPECT_TRUE(window.framePending()) << i;
    }
    frame(window);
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
    frame(window);
    step(1.0);
    EXPECT_FALSE(window.framePending());
    EXPECT_TRUE(spinner->isHidden());
}

TEST(HostWindow, ResizingMovesTheRootAndItsFlexibleContent) {
    HostWindow window;
    auto content = std::make_shared<View>(window.rootView().bounds());
    content->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    window.rootView().addSubview(content);
    window.resizeTo({800, 600});
    EXPECT_EQ(window.rootView().frame(), (Rect{0, 0, 800, 600}));
    EXPECT_EQ(content->frame(), (Rect{0, 0, 800, 600}));
}
