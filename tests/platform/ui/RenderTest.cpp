// The renderer drawing to an image at device-pixel ratio 2; pixels checked where the layer
// attributes put them.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>

#include "platform/core/testing/RunLoop.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/host/HostWindow.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/rendering/Renderer.h"
#include "platform/ui/testing/Gallery.h"
#include "platform/ui/view/Animation.h"
#include "platform/ui/view/View.h"

using namespace ui;

namespace {
// Takes a position in points and reads the device pixel there. The factor 2 has to match the ratio
// the images are rendered at. The cast cuts off fractions, so 41.5 reads pixel 83.
QColor at(const QImage& image, double x, double y) {
    return image.pixelColor(static_cast<int>(x * 2), static_cast<int>(y * 2));
}

// Compares the channels one by one and ignores alpha. The default tolerance leaves room for
// rounding and smoothed edges; a tolerance of 0 demands the exact colour.
bool near(const QColor& c, const QColor& expected, int tolerance = 12) {
    return std::abs(c.red() - expected.red()) <= tolerance && std::abs(c.green() - expected.green()) <= tolerance &&
           std::abs(c.blue() - expected.blue()) <= tolerance;
}

struct Scene {
    std::shared_ptr<View> root = std::make_shared<View>(Rect{0, 0, 200, 200});
    std::shared_ptr<View> card = std::make_shared<View>(Rect{40, 40, 120, 80});
    // In root coordinates this spans x 20 to 60 and y 70 to 90, while the card starts at x = 40.
    // So (30, 80) lies on the part sticking out and (50, 80) on the part inside the card.
    std::shared_ptr<View> overflow = std::make_shared<View>(Rect{-20, 30, 40, 20});
    Scene() {
        root->setBackgroundColor(Color::white());
        card->setBackgroundColor(Color::rgb(0x007AFF));
        card->setCornerRadius(20);
        card->setBorderWidth(4);
        card->setBorderColor(Color::rgb(0xFF0000));
        card->setShadowColor(Color::black());
        card->setShadowOpacity(0.5f);
        card->setShadowOffset({0, 10});
        card->setShadowRadius(6);
        overflow->setBackgroundColor(Color::rgb(0x00FF00));
        root->addSubview(card);
        card->addSubview(overflow);
    }
};
}  // namespace

TEST(Render, RoundedCornerBorderAndShadowLandWhereExpected) {
    Scene scene;
    Renderer renderer;
    const QImage image = renderer.renderToImage(*scene.root, {200, 200}, 2);
    ASSERT_EQ(image.size(), QSize(400, 400));
    EXPECT_EQ(image.devicePixelRatio(), 2);

    // One point in from the corner of the card's frame, but about 27 points from the arc's centre
    // at (60, 60), which is beyond the radius of 20.
    EXPECT_TRUE(near(at(image, 41, 41), Qt::white)) << "the rounded corner leaves the background";
    EXPECT_TRUE(near(at(image, 100, 80), QColor(0x00, 0x7A, 0xFF))) << "the card's own colour inside";
    EXPECT_TRUE(near(at(image, 41.5, 80), QColor(0xFF, 0, 0))) << "the border along the left edge";
    EXPECT_TRUE(near(at(image, 100, 41), QColor(0xFF, 0, 0))) << "and along the top";
    // Shifted down by 10, the shadow's shape begins at y = 50, so its blur does not reach up to
    // 37.
    EXPECT_TRUE(near(at(image, 100, 37), Qt::white)) << "no shadow above: it is offset downward";
    // The card ends at y = 120 and the shadow's shape at 130, so this point is in shadow but not
    // covered by the card. The two bounds leave the exact blur open.
    const QColor below = at(image, 100, 124);
    EXPECT_LT(below.red(), 200) << "the shadow under the card";
    EXPECT_GT(below.red(), 40) << "a soft one, not solid black";
    EXPECT_TRUE(near(at(image, 100, 150), Qt::white)) << "the shadow fades out";

    // No clipping: the subview overflowing the card is drawn, and above the card's colour.
    EXPECT_TRUE(near(at(image, 30, 80), QColor(0, 0xFF, 0)));
    // The border is drawn above subviews.
    EXPECT_TRUE(near(at(image, 41.5, 75), QColor(0xFF, 0, 0)));
}

// Each case changes a new scene in one respect and checks one telling pixel. Half transparent blue
// over white gives (0 + 255) / 2 for red and (122 + 255) / 2 for green, about 0x80 and 0xBC. At
// half scale about its centre (100, 80) the card spans x 70 to 130, which leaves (50, 80) white.
TEST(Render, ClippingHidingAndAlpha) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> change;
        // In points of the root. For the corner case it lies 1.5 points in from the bottom right:
        // on the border when that corner is square, outside the arc when it is rounded.
        Point point;
        QColor expected;
    };
    const Case cases[] = {
        {"clipped to the rounded bounds", [](Scene& s) { s.card->setClipsToBounds(true); }, {30, 80}, Qt::white},
        {"clipping keeps what is inside", [](Scene& s) { s.card->setClipsToBounds(true); }, {50, 80}, QColor(0, 0xFF, 0)},
        {"hidden subview", [](Scene& s) { s.overflow->setHidden(true); }, {30, 80}, Qt::white},
        {"half transparent card", [](Scene& s) { s.card->setAlpha(0.5); }, {100, 80}, QColor(0x80, 0xBC, 0xFF)},
        {"scaled card",
         [](Scene& s) { s.card->setTransform(AffineTransform::scale(0.5, 0.5)); }, {50, 80}, Qt::white},
        {"only the top corners rounded",
         [](Scene& s) { s.card->layer().setMaskedCorners(kMinXMinYCorner | kMaxXMinYCorner); }, {158.5, 118.5},
         QColor(0xFF, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.change(scene);
        Renderer renderer;
        const QImage image = renderer.renderToImage(*scene.root, {200, 200}, 2);
        const QColor pixel = at(image, c.point.x, c.point.y);
        // The colour found is printed, since a bare false would not tell what was drawn instead.
        EXPECT_TRUE(near(pixel, c.expected)) << pixel.name().toStdString();
    }
}

TEST(Render, ShadowsAndRoundedFillsArePreparedOncePerShape) {
    auto root = std::make_shared<View>(Rect{0, 0, 400, 400});
    for (int i = 0; i < 20; ++i) {
        // Only the position differs from card to card; size, radius and shadow are equal, so the
        // prepared shapes can be shared.
        auto card = std::make_shared<View>(Rect{10.0 + i * 15, 10.0 + i * 15, 100, 60});
        card->setBackgroundColor(Color::white());
        card->setCornerRadius(16);
        card->setShadowOpacity(0.2f);
        card->setShadowOffset({0, 4});
        card->setShadowRadius(12);
        root->addSubview(card);
    }
    Renderer renderer;
    renderer.renderToImage(*root, {400, 400}, 2);
    // The same renderer draws again, so a shape prepared anew for each frame would raise the
    // count.
    renderer.renderToImage(*root, {400, 400}, 2);
    EXPECT_EQ(renderer.cachedShapes(), 2u);  // one shadow, one rounded fill, for twenty cards
}

TEST(Render, ALaterViewsShadowFallsOnAnEarlierOne) {
    auto root = std::make_shared<View>(Rect{0, 0, 200, 140});
    root->setBackgroundColor(Color::white());
    auto first = std::make_shared<View>(Rect{20, 20, 160, 40});
    auto second = std::make_shared<View>(Rect{20, 66, 160, 40});
    // The order of adding is the order of painting: the second card and its shadow come after the
    // first card and can darken it.
    for (const auto& card : {first, second}) {
        card->setBackgroundColor(Color::white());
        card->setCornerRadius(10);
        root->addSubview(card);
    }
    second->setShadowOpacity(0.5f);
    // Moves the shadow's shape up to y 60 to 100. Its blur of 16 then falls on the lower part of
    // the first card, which ends at y = 60, but not as far up as y = 24.
    second->setShadowOffset({0, -6});
    second->setShadowRadius(16);
    const QImage image = Renderer().renderToImage(*root, {200, 140}, 2);
    EXPECT_LT(at(image, 100, 58).red(), 250) << "the shadow reaches up onto the first card";
    EXPECT_TRUE(near(at(image, 100, 24), Qt::white, 0)) << "but not over all of it";
    EXPECT_TRUE(near(at(image, 100, 90), Qt::white, 0)) << "the second card covers its own shadow";
}

namespace {
// Opaque rounded cards with shadows, text, images and an opaque inner block over an opaque
// screen: the parts that are copied from prepared pixels and those that cover one another.
struct Screen {
    std::shared_ptr<View> root = std::make_shared<View>(Rect{0, 0, 160, 120});
    std::vector<std::shared_ptr<View>> cards;
    std::vector<std::shared_ptr<Label>> labels;
    std::shared_ptr<View> block = std::make_shared<View>(Rect{8, 6, 20, 12});
    std::shared_ptr<ImageView> photo = std::make_shared<ImageView>(Image::fromQImage(gradient()));
    std::shared_ptr<ImageView> symbol = std::make_shared<ImageView>(
        Image::fromQImage(gradient())->withRenderingMode(Image::RenderingMode::alwaysTemplate));
    // Static, so the member initialisers above can call it before the constructor body runs.
    static QImage gradient() {
        QImage image(64, 48, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            // The factors keep the channels in range: the largest values are 63 * 4 = 252, 47 * 5
            // = 235 and 64 + 63 * 3 = 253. No pixel is fully opaque, so what lies behind the
            // images always counts in the result.
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgba(x * 4, y * 5, 128, 64 + x * 3));
        }
        return image;
    }
    Screen() {
        root->setBackgroundColor(Color::systemGray6());
        for (int i = 0; i < 3; ++i) {
            // At ratio 2 the left edge falls on 20.5 device pixels, between two pixels. The cards
            // are 30 high and 36 apart, so the gap of 6 is small enough for a shadow to reach the
            // next card.
            auto card = std::make_shared<View>(Rect{10.25, 8.5 + i * 36, 140, 30});
            card->setBackgroundColor(Color::systemBackground());
            card->setCornerRadius(10);
            card->setShadowOpacity(0.3f);
            card->setShadowOffset({0, 3});
            card->setShadowRadius(10);
            auto label = std::make_shared<Label>("Row " + std::to_string(i));
            // A fractional position again, so text does not start on a whole device pixel either.
            label->setFrame({34.3, 5.6, 90, 20});
            card->addSubview(label);
            root->addSubview(card);
            cards.push_back(card);
            labels.push_back(label);
        }
        block->setBackgroundColor(Color::rgb(0x34C759));
        cards[0]->addSubview(block);
        photo->setFrame({120.5, 2.25, 16, 12});
        symbol->setFrame({100, 2, 16, 12});
        cards[1]->addSubview(photo);
        cards[1]->addSubview(symbol);
    }
};
}  // namespace

// Guards against stale prepared pixels: a renderer that has already drawn the old state must give
// the same image as one that has only ever seen the new state.
TEST(Render, AFramePaintedOverTheLastEqualsAFreshOne) {
    struct Case {
        const char* name;
        std::function<void(Screen&)> change;
    };
    const Case cases[] = {
        {"new text", [](Screen& s) { s.labels[1]->setText("Another row"); }},
        {"new text colour", [](Screen& s) { s.labels[1]->setTextColor(Color::systemBlue()); }},
        {"new font", [](Screen& s) { s.labels[1]->setFont(Font::system(15, Font::bold)); }},
        {"label moved by a fraction", [](Screen& s) { s.labels[1]->setFrame({35.1, 6.2, 90, 20}); }},
        {"card moved", [](Screen& s) { s.cards[0]->setFrame({20, 14, 140, 30}); }},
        {"inner block moved", [](Screen& s) { s.block->setFrame({60, 10, 20, 12}); }},
        {"inner block hidden", [](Screen& s) { s.block->setHidden(true); }},
        {"inner block translucent", [](Screen& s) { s.block->setAlpha(0.4); }},
        {"card translucent", [](Screen& s) { s.cards[2]->setBackgroundColor(Color::white().withAlphaComponent(0.5)); }},
        {"card scaled", [](Screen& s) { s.cards[1]->setTransform(AffineTransform::scale(0.8, 0.8)); }},
        {"image resized", [](Screen& s) { s.photo->setFrame({110.5, 2.25, 24, 20}); }},
        {"new tint", [](Screen& s) { s.symbol->setTintColor(Color::systemGreen()); }},
        {"symbol resized", [](Screen& s) { s.symbol->setFrame({100, 2, 12, 9}); }},
        {"dark appearance", [](Screen&) { Color::setAppearance(Appearance::dark); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The appearance is global and one of the cases switches it, so each round starts by
        // setting it back.
        Color::setAppearance(Appearance::light);
        // One screen painted twice into the same pixels, starting from garbage, with the change between.
        Screen reused;
        // Kept for both passes, so whatever it prepared in the first is still there when the
        // changed screen is drawn.
        Renderer renderer;
        QImage frame(320, 240, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(2);
        // A colour the screen does not use, so a pixel left unpainted makes the comparison fail.
        frame.fill(QColor(255, 0, 255));
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) c.change(reused);
            // Lives for one pass only, which ends the painting before the image is used again or
            // compared.
            QPainter painter(&frame);
            renderer.render(*reused.root, painter);
        }
        // The other made with the change from the start and painted once.
        Color::setAppearance(Appearance::light);
        // Built in light appearance and changed afterwards, just like the reused screen, so the
        // two differ only in what was painted before.
        Screen fresh;
        c.change(fresh);
        const QImage expected = Renderer().renderToImage(*fresh.root, {160, 120}, 2);
        // An exact comparison, without the tolerance of near().
        EXPECT_TRUE(frame == expected);
    }
    // Later tests in the same process would otherwise inherit the dark appearance.
    Color::setAppearance(Appearance::light);
}

namespace {
// The screen above, a spinner, a turning loading arc, pulsing dots and a scrolled list under a
// navigation bar, in a window whose frames are painted into one image as into its backing store.
struct Shown {
    // Declared before the window, which is given its address: members are built in this order and
    // destroyed in reverse.
    HostWindow host{{200, 320}};
    std::shared_ptr<Window> window = Window::make(&host);
    std::shared_ptr<NavigationController> navigation;
    Screen screen;
    std::shared_ptr<ActivityIndicator> spinner = std::make_shared<ActivityIndicator>();
    std::shared_ptr<View> arcBox = std::make_shared<View>(Rect{130, 140, 60, 60});
    std::shared_ptr<ShapeLayer> arc = ui::testing::makeLoadingArc(false);
    std::vector<std::shared_ptr<View>> dots;
    std::shared_ptr<ScrollView> list = std::make_shared<ScrollView>();
    // The window's 200 by 320 points at ratio 2. The image keeps its pixels between frames, so
    // whatever a frame does not repaint stays as the last one left it.
    QImage frame{400, 640, QImage::Format_ARGB32_Premultiplied};

    Shown() {
        auto content = std::make_shared<View>();
        content->setBackgroundColor(Color::systemBackground());
        screen.root->setFrame({0, 60, 160, 120});
        content->addSubview(screen.root);
        spinner->setCenter({180, 80});
        content->addSubview(spinner);
        // The arc is a bare layer without a view of its own, so its changes have to be noticed
        // through the layer tree.
        arcBox->layer().addSublayer(arc);
        content->addSubview(arcBox);
        for (int i = 0; i < 3; ++i) {
            auto dot = std::make_shared<View>(Rect{140.0 + i * 16, 220, 10, 10});
            dot->setBackgroundColor(Color::systemTeal());
            dot->setCornerRadius(5);
            content->addSubview(dot);
            dots.push_back(dot);
        }
        list->setFrame({0, 190, 120, 100});
        list->setClipsToBounds(true);
        // The content is 400 high, 20 rows of 20, in a list of 100, so there are 300 points to
        // scroll.
        list->setContentSize({120, 400});
        for (int i = 0; i < 20; ++i) {
            auto row = std::make_shared<Label>("Item " + std::to_string(i));
            row->setFrame({8, i * 20.0, 104, 20});
            row->setBackgroundColor(i % 2 ? Color::systemGray6() : Color::systemBackground());
            list->addSubview(row);
        }
        content->addSubview(list);
        auto first = std::make_shared<ViewController>();
        first->title = "First";
        first->setView(content);
        navigation = std::make_shared<NavigationController>(first);
        window->setRootViewController(navigation);
        frame.setDevicePixelRatio(2);
        // Makes the first frame prove that it covers the whole window.
        frame.fill(QColor(255, 0, 255));
    }
    // One frame of the window: what it repaints, and where.
    QRegion paint() {
        // The region returned is in points, not device pixels; the test compares it with the 200
        // by 320 window.
        QPainter painter(&frame);
        return host.renderFrame(painter);
    }
    // The reference: the same view tree in its present state, drawn whole by a renderer with
    // nothing prepared. Called after paint() at the same clock time, it shows animations at the
    // same moment.
    QImage fresh() { return Renderer().renderToImage(host.rootView(), host.pointSize(), 2); }
    // Starts an animated push. The transition then runs as the clock is advanced, so the caller
    // decides which of its moments are painted.
    void push() {
        auto second = std::make_shared<ViewController>();
        auto view = std::make_shared<View>();
        view->setBackgroundColor(Color::systemGray6());
        auto label = std::make_shared<Label>("Second screen");
        label->setFrame({20, 120, 160, 30});
        view->addSubview(label);
        second->setView(view);
        navigation->pushViewController(second, true);
    }
};

void advance(double seconds) { core::testing::RunLoop::current().advance(seconds); }

// How many pixels differ, and where the first one is (device pixels); empty when none.
std::string differences(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    int count = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // The counter goes up only for differing pixels, and its old value of 0 marks the
            // first. The scan runs row by row, so that is the leftmost pixel of the topmost
            // differing row.
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0) first = {x, y};
        }
    }
    if (count == 0) return {};
    return std::to_string(count) + " pixels, the first at " + std::to_string(first.x()) + "," + std::to_string(first.y());
}
}  // namespace

// After each change only the damaged region is repainted over the old frame, and the result must
// match a full paint pixel for pixel. Too small a region leaves old pixels behind; repainting
// everything would hide that, so the partial cases rule it out.
TEST(Render, ARepaintOfTheDamagedRegionEqualsAFreshPaint) {
    constexpr double kFrame = 1.0 / 60;
    struct Case {
        const char* name;
        std::function<void(Shown&)> change;
        // Clock time before each frame after the change.
        std::vector<double> frames;
        // Whether every frame after the change leaves part of the window alone.
        bool partial;
    };
    // Shared by the case that watches the arc turn and the one that removes it in mid-turn.
    auto turning = [](Shown& s) {
        BasicAnimation spin("transform.rotation.z");
        spin.toValue = 2 * M_PI;
        spin.duration = 1.0;
        spin.cumulative = true;
        spin.repeatCount = LayerAnimation::kRepeatForever;
        s.arc->addAnimation(spin, "rotationAnimation");
    };
    // Six frames of 1/60 s make 0.1 s, the length of the animated move and fade, so the last one
    // falls at their end.
    const std::vector<double> sixFrames(6, kFrame);
    const Case cases[] = {
        {"card moved", [](Shown& s) { s.screen.cards[0]->setFrame({20, 14, 140, 30}); }, {0}, true},
        {"card scaled", [](Shown& s) { s.screen.cards[1]->setTransform(AffineTransform::scale(0.8, 0.8)); }, {0}, true},
        {"card rotated back", [](Shown& s) {
             s.screen.cards[1]->setTransform(AffineTransform::rotation(0.3));
         }, {0}, true},
        {"inner block translucent", [](Shown& s) { s.screen.block->setAlpha(0.4); }, {0}, true},
        {"card translucent", [](Shown& s) { s.screen.cards[2]->setAlpha(0.5); }, {0}, true},
        {"card hidden", [](Shown& s) { s.screen.cards[2]->setHidden(true); }, {0}, true},
        {"card removed", [](Shown& s) { s.screen.cards[0]->removeFromSuperview(); }, {0}, true},
        {"shadow widened", [](Shown& s) { s.screen.cards[1]->setShadowRadius(16); }, {0}, true},
        {"shadow narrowed and moved", [](Shown& s) {
             s.screen.cards[1]->setShadowRadius(2);
             s.screen.cards[1]->setShadowOffset({4, -6});
         }, {0}, true},
        {"shadowed card moved under its neighbour", [](Shown& s) { s.screen.cards[2]->setCenter({90, 60}); }, {0}, true},
        {"new text", [](Shown& s) { s.screen.labels[1]->setText("Another row"); }, {0}, true},
        {"new tint", [](Shown& s) { s.screen.symbol->setTintColor(Color::systemGreen()); }, {0}, true},
        {"unclipped filling image moved", [](Shown& s) {
             // Filling 16 by 4 with a 64 by 48 image scales it to 16 by 12, so 4 points stick out
             // above and below the frame. Without clipping they are drawn, and the move has to
             // erase them too.
             s.screen.photo->setContentMode(ContentMode::scaleAspectFill);
             s.screen.photo->setFrame({120.5, 2.25, 16, 4});
             // Paints the new shape first, so the move is tested on its own from a frame that
             // already shows the overflow.
             s.paint();
             s.screen.photo->setCenter({100, 20});
         }, {0}, true},
        {"new text in a label shorter than its line", [](Shown& s) {
             // Six points are less than a line of text needs, so the damage of the new text cannot
             // be taken from the label's frame alone.
             s.screen.labels[2]->setFrame({34.3, 12, 90, 6});
             s.paint();
             s.screen.labels[2]->setText("Wide");
         }, {0}, true},
        {"animated move", [](Shown& s) {
             animate(0.1, [&] { s.screen.cards[0]->setCenter({70, 80}); });
         }, sixFrames, true},
        {"animated fade", [](Shown& s) { animate(0.1, [&] { s.screen.cards[1]->setAlpha(0.2); }); }, sixFrames, true},
        {"spinner", [](Shown& s) { s.spinner->startAnimating(); }, {0, kFrame, 0.1, 0.1, 0.25}, true},
        {"spinner stopped", [](Shown& s) {
             // The spinner has to be on screen in mid-turn before it stops, or there would be
             // nothing to erase.
             s.spinner->startAnimating();
             s.paint();
             advance(0.3);
             s.paint();
             s.spinner->stopAnimating();
         }, {0, kFrame}, true},
        {"loading arc turning", turning, {0, kFrame, kFrame, 0.13, 0.4}, true},
        {"loading arc removed", [&](Shown& s) {
             turning(s);
             s.paint();
             advance(0.3);
             s.paint();
             // Once removed, the arc is no longer found in the tree, yet the place where it was
             // last painted must be repainted.
             s.arc->removeFromSuperlayer();
         }, {0}, true},
        {"dots pulsing to their end", [](Shown& s) {
             for (std::size_t i = 0; i < s.dots.size(); ++i) {
                 KeyframeAnimation scale("transform.scale");
                 // At 1.6 a dot of 10 points grows to 16, beyond its own frame, and the damage has
                 // to follow the scaled shape.
                 scale.values = {1.0, 1.6, 0.5};
                 scale.keyTimes = {0, 0.5, 1};
                 scale.duration = 0.2;
                 // The last dot starts at 0.1 s and ends at 0.3 s. The frames of this case add up
                 // to about 0.37 s, so they also cover the return to the plain size.
                 scale.beginTime = currentMediaTime() + static_cast<double>(i) * 0.05;
                 s.dots[i]->layer().addAnimation(scale, "scaleAnimation");
             }
         }, {0, kFrame, 0.05, 0.1, 0.1, 0.1}, true},
        {"scrolled", [](Shown& s) { s.list->setContentOffset({0, 37.5}); }, {0}, true},
        {"wheel-scrolled and coasting", [](Shown& s) {
             // Two wheel events in a row; the frames that follow, about 0.85 s in all, watch the
             // list move on without further input.
             s.list->wheel({0, -30});
             s.list->wheel({0, -30});
         }, {kFrame, kFrame, kFrame, 0.1, 0.2, 0.5}, true},
        {"dark appearance", [](Shown& s) {
             Color::setAppearance(Appearance::dark);
             // The appearance belongs to no single view, so the case asks for the full repaint
             // itself and is not marked partial.
             s.host.damageAll();
         }, {0}, false},
        {"pushed", [](Shown& s) { s.push(); }, {0, kFrame, 0.1, 0.2, 0.3}, false},
        {"popped", [](Shown& s) {
             s.push();
             s.paint();
             // Gives the push a second to run before the pop begins, with a frame painted on
             // either side.
             advance(1);
             s.paint();
             s.navigation->popViewController(true);
         }, {0, kFrame, 0.1, 0.2, 0.3}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Color::setAppearance(Appearance::light);
        Shown shown;
        shown.paint();
        // An assertion, because the later frames build on this one: a wrong start would make each
        // of them fail as well.
        ASSERT_EQ(differences(shown.frame, shown.fresh()), "") << "the first frame paints everything";
        c.change(shown);
        int frame = 0;
        for (double wait : c.frames) {
            SCOPED_TRACE(frame++);
            // A wait of 0 paints the change at the very time it was made, before any animation has
            // moved on.
            advance(wait);
            const QRegion painted = shown.paint();
            EXPECT_EQ(differences(shown.frame, shown.fresh()), "");
            if (c.partial) {
                // Compares bounding boxes, so damage in two opposite corners would also count as
                // the whole window. The changes of the partial cases stay clear of that.
                EXPECT_NE(painted.boundingRect(), QRect(0, 0, 200, 320)) << "repainted whole";
            }
        }
        // Two more seconds let finite animations and coasting run out, so pixels left behind by
        // their last frames would show. Endless ones keep turning and are compared where they are.
        advance(2);
        shown.paint();
        EXPECT_EQ(differences(shown.frame, shown.fresh()), "") << "at rest";
    }
    Color::setAppearance(Appearance::light);
}
