// The shared loading overlay in a real window on the virtual clock: queued show and hide, the
// fades, ignored shows, the card's layout and the four styles' layer animations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/LoadingManager.h"
#include "platform/core/MainQueue.h"
#include "platform/ui/animation/LayerAnimation.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/testing/Driver.h"
#include "platform/ui/view/Layer.h"

namespace {

// A key window showing a plain screen, as the application's tab UI would be.
struct Screen {
    // Members are built in declaration order and destroyed in reverse. The window is made from the
    // driver's host window, so the driver has to come first, and it also outlives the window.
    ui::testing::Driver driver;
    std::shared_ptr<ui::Window> window = ui::Window::make(&driver.window());
    // The manager is shared by the whole process and not owned here, so its state outlasts a
    // Screen. A test that shows more than once has to hide in between, or its next show is
    // ignored.
    LoadingManager& loading = LoadingManager::shared();

    // The screen is installed and its transitions run out before a test starts, so the animations
    // measured later belong to the overlay alone.
    Screen() {
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        driver.finishTransitions();
        // Away from zero, so begin times that count from "now" are told apart from "at once".
        driver.advance(1.0);
    }
    ui::View& windowView() { return window->view(); }
    // The overlay must be the last subview, which is the topmost one; being somewhere in the
    // window is not enough. Null gives false, so a test can call this after the manager has
    // dropped its overlay. The empty check comes before back(), which is undefined on an empty
    // vector.
    bool coversWindow(const std::shared_ptr<ui::View>& overlay) {
        return overlay && !windowView().subviews().empty() && windowView().subviews().back() == overlay;
    }
    // Hides and waits out the fade-out.
    void hide() {
        // The hide is only queued by the call. The queue has to run first so that the fade-out
        // begins now, and only then does moving the clock by the whole duration finish it.
        loading.hideLoading();
        driver.runUntilIdle();
        driver.advance(LoadingManager::kFadeOutSeconds);
    }
};

// Compares the four components one by one with a tiny tolerance. Centred positions come from
// halving differences of doubles that include a font's line height, so exact equality could fail
// on rounding alone.
void expectRect(ui::Rect actual, ui::Rect expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// Takes the view's own bounds through every superview by passing null as the target. The circular
// test needs this to compare the animation view with rendered pixels, which are counted from the
// window's corner.
ui::Rect inWindow(const ui::View& view) { return view.convertRect(view.bounds(), nullptr); }

}  // namespace

// Follows one overlay through its life: queued, built but still transparent, faded in, fading out,
// removed. The clock moves only where the test advances it, so the states in between can be
// checked exactly.
TEST(LoadingManager, ShowsQueuedOverTheKeyWindowAndRemovesItselfBeforeTheCompletion) {
    Screen s;
    s.loading.showLoading(LoadingStyle::dots, "Loading...");
    EXPECT_FALSE(s.loading.overlayView()) << "the show is queued, never done in the call";

    s.driver.runUntilIdle();
    // These shared pointers keep both views alive after the manager lets go of them, so the
    // completion below can still ask them for their superview.
    auto overlay = s.loading.overlayView();
    auto card = s.loading.containerView();
    ASSERT_TRUE(overlay && card);
    EXPECT_TRUE(s.coversWindow(overlay));
    expectRect(overlay->frame(), {0, 0, 390, 844});
    EXPECT_EQ(overlay->backgroundColor(), ui::Color::black().withAlphaComponent(0.5));
    // The queue has run but the clock has not moved since, so the fade is at its very start: alpha
    // 0 here, and a card scaled to 0.8 further down.
    EXPECT_DOUBLE_EQ(overlay->presentationAlpha(), 0);
    EXPECT_EQ(s.loading.messageLabel()->text(), "Loading...");
    EXPECT_EQ(card->backgroundColor(), ui::Color::systemBackground());
    EXPECT_DOUBLE_EQ(card->cornerRadius(), 16);
    EXPECT_FLOAT_EQ(card->shadowOpacity(), 0.2f);
    EXPECT_EQ(card->shadowOffset(), (ui::Size{0, 4}));
    EXPECT_DOUBLE_EQ(card->shadowRadius(), 12);
    EXPECT_EQ(card->presentationTransform(), ui::AffineTransform::scale(0.8, 0.8));

    s.driver.advance(LoadingManager::kFadeInSeconds);
    EXPECT_DOUBLE_EQ(overlay->presentationAlpha(), 1);
    EXPECT_TRUE(card->presentationTransform().isIdentity());
    // Everything beneath is out of reach of touches.
    auto hit = s.windowView().hitTest({20, 800});
    // The point (20, 800) lies near the bottom left corner, well away from the centred card, which
    // starts at x = 115. The touch must therefore be caught by the dimmed area and not just by the
    // card.
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit == overlay || hit->isDescendantOf(*overlay));
    s.driver.savePng("loading-dots-message");

    int completions = 0;
    // The checks inside the completion prove the order: by the time it runs, the manager has
    // forgotten the overlay and both views have left their superviews. The counter shows further
    // down that it runs exactly once.
    s.loading.hideLoading([&] {
        ++completions;
        EXPECT_FALSE(s.loading.overlayView());
        EXPECT_FALSE(overlay->superview()) << "the completion runs after the overlay is gone";
        EXPECT_FALSE(card->superview());
    });
    // Begins the fade-out without moving the clock. The overlay is still the manager's current
    // one, which is why the show that follows counts as a second show and is ignored.
    s.driver.runUntilIdle();
    EXPECT_EQ(s.loading.overlayView(), overlay) << "fading out still counts as shown";

    // A show during the fade-out is dropped, not kept for later.
    s.loading.showLoading(LoadingStyle::circular, "Other");
    s.driver.runUntilIdle();
    EXPECT_EQ(s.loading.overlayView(), overlay);
    EXPECT_EQ(s.loading.messageLabel()->text(), "Loading...");

    // The two steps bracket the end of the fade-out. After 0.15 s it is still partway and the
    // completion has not run; after 0.15 + 0.1 = 0.25 s it is over. A changed kFadeOutSeconds must
    // stay between the two, or these steps have to change with it.
    s.driver.advance(0.15);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(s.coversWindow(overlay));
    EXPECT_GT(overlay->presentationAlpha(), 0);
    EXPECT_LT(overlay->presentationAlpha(), 1);
    s.driver.advance(0.1);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(s.loading.containerView());
    EXPECT_FALSE(s.loading.messageLabel());
    // Leaves ample time for the show ignored during the fade-out to turn up late. Nothing may
    // appear.
    s.driver.advance(1.0);
    EXPECT_FALSE(s.loading.overlayView());
    EXPECT_FALSE(s.coversWindow(overlay));
}

// Both shows are queued before the loop runs, so the second is decided after the first has built
// its overlay. The second differs in style, message and target, so whichever of these leaked
// through would be noticed.
TEST(LoadingManager, ASecondShowChangesNothing) {
    Screen s;
    auto otherTarget = std::make_shared<ui::View>(ui::Rect{0, 0, 200, 200});
    s.windowView().addSubview(otherTarget);
    s.loading.showLoading(LoadingStyle::dots, "Loading...");
    s.loading.showLoading(LoadingStyle::wave, std::nullopt, otherTarget);
    s.driver.runUntilIdle();

    EXPECT_TRUE(s.coversWindow(s.loading.overlayView()));
    EXPECT_TRUE(otherTarget->subviews().empty());
    EXPECT_EQ(s.loading.messageLabel()->text(), "Loading...");
    auto animation = s.loading.containerView()->viewWithIdentifier("loadingAnimation");
    // The count tells the styles apart: dots have three elements, while wave would have five.
    EXPECT_EQ(animation->subviews().size(), 3u) << "still the dots";
}

// Covers the two cases in which no finished fade-in precedes the hide. In both, the completion
// must wait for the queue instead of running inside the call, so callers can rely on one order of
// events.
TEST(LoadingManager, HideRunsItsCompletionLaterEvenWithNothingShown) {
    struct Case {
        const char* name;
        bool showFirst;
    };
    for (const Case c : {Case{"nothing shown", false}, Case{"shown and hidden in one turn", true}}) {
        SCOPED_TRACE(c.name);
        Screen s;
        bool built = false, done = false;
        // Without a message or target the show takes its defaults, so the overlay goes over the
        // key window, where coversWindow looks for it.
        if (c.showFirst) s.loading.showLoading(LoadingStyle::pulse);
        // Queued between the two, so it sees what the show did before the hide begins.
        core::MainQueue::async([&] { built = s.coversWindow(s.loading.overlayView()); });
        s.loading.hideLoading([&] {
            done = true;
            EXPECT_FALSE(s.loading.overlayView());
            // The one remaining subview is the root controller's view. A second one would be an
            // overlay left behind.
            EXPECT_EQ(s.windowView().subviews().size(), 1u) << "only the screen is left";
        });
        // Checked before the queue runs: even with nothing to hide, the completion is not called
        // from within hideLoading.
        EXPECT_FALSE(done);
        s.driver.runUntilIdle();
        s.driver.advance(LoadingManager::kFadeOutSeconds);
        // With a show first, the probe queued in between must have found the overlay. That proves
        // the hide did not cancel the show but ran after it, in queue order.
        EXPECT_EQ(built, c.showFirst);
        EXPECT_TRUE(done);
    }
}

// Two hides overlap, and the second one's completion is still due when a new overlay appears. That
// late completion must be called without taking the new overlay down.
TEST(LoadingManager, ALaterShowOutlivesAnEarlierHideStillFading) {
    Screen s;
    s.loading.showLoading(LoadingStyle::dots, "Loading...");
    s.driver.advance(LoadingManager::kFadeInSeconds);
    // Holding on to the first overlay also keeps its address from being reused, so the later
    // comparison with the second overlay is meaningful.
    auto first = s.loading.overlayView();
    int hidden = 0;
    s.loading.hideLoading([&] { ++hidden; });
    s.driver.advance(0.1);
    // The second fade-out takes over the first one, which ends there and removes the overlay.
    s.loading.hideLoading([&] { ++hidden; });
    s.driver.runUntilIdle();
    // One completion has run, the one whose fade was cut short. The second hide still waits out
    // its own full duration, although its overlay is already gone.
    EXPECT_EQ(hidden, 1);
    EXPECT_FALSE(s.loading.overlayView());

    s.loading.showLoading(LoadingStyle::wave, "Again");
    s.driver.runUntilIdle();
    auto second = s.loading.overlayView();
    ASSERT_TRUE(second && second != first);
    // Reaches the end of the second hide's fade. Its completion raises the count to 2, and the
    // overlay shown in the meantime must still be the manager's own and on top.
    s.driver.advance(LoadingManager::kFadeOutSeconds);
    EXPECT_EQ(hidden, 2);
    EXPECT_EQ(s.loading.overlayView(), second);
    EXPECT_TRUE(s.coversWindow(second));
    EXPECT_EQ(s.loading.messageLabel()->text(), "Again");
    EXPECT_FALSE(first->superview());
}

// Runs the same layout checks with no message, a short one, an empty one, and a target smaller
// than the window, then resizes the target where there is one.
TEST(LoadingManager, TheCardFollowsItsMessageAndCentresOnItsTarget) {
    // The line height is asked of the font and not written as a number, so the expected heights
    // hold whatever font the machine provides.
    const double line = ui::Font::system(15, ui::Font::medium).lineHeight();
    struct Case {
        const char* name;
        std::optional<std::string> message;
        std::optional<ui::Rect> target;  // a subview of the window; none: the key window
        ui::Rect card;                   // in the overlay's coordinates
        ui::Rect animation;              // in the card's
    };
    // From top to bottom: margin 24, animation 60, gap 16, one line of text, margin 24. That makes
    // 124 plus the line height.
    const double messageHeight = 24 + 60 + 16 + line + 24;
    // Without a message the card is 32 + 60 + 32 = 124 square, at x = (390 - 124) / 2 = 133 and y
    // = (844 - 124) / 2 = 360. With a message it is 160 wide, so x = (390 - 160) / 2 = 115 and the
    // animation sits at (160 - 60) / 2 = 50. An empty message keeps the label and the gap, giving
    // 24 + 60 + 16 + 0 + 24 = 124. In the 200 wide target the card starts at (200 - 160) / 2 = 20.
    const Case cases[] = {
        {"no message", std::nullopt, std::nullopt, {133, 360, 124, 124}, {32, 32, 60, 60}},
        {"short message", "Loading...", std::nullopt, {115, (844 - messageHeight) / 2, 160, messageHeight},
         {50, 24, 60, 60}},
        {"empty message", "", std::nullopt, {115, (844 - 124) / 2.0, 160, 124}, {50, 24, 60, 60}},
        {"small target", "Loading...", ui::Rect{20, 100, 200, 300},
         {20, (300 - messageHeight) / 2, 160, messageHeight}, {50, 24, 60, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        std::shared_ptr<ui::View> target;
        if (c.target) {
            target = std::make_shared<ui::View>(*c.target);
            s.windowView().addSubview(target);
        }
        s.loading.showLoading(LoadingStyle::dots, c.message, target);
        s.driver.advance(LoadingManager::kFadeInSeconds);
        s.windowView().layoutIfNeeded();

        auto overlay = s.loading.overlayView();
        ASSERT_TRUE(overlay);
        // The overlay is a subview of the target, so its frame is in the target's own coordinates.
        // The bounds are the right match: the target's frame would add its offset of (20, 100).
        const ui::Rect targetBounds = target ? target->bounds() : s.windowView().bounds();
        expectRect(overlay->frame(), targetBounds);
        EXPECT_EQ(overlay->superview(), target ? target.get() : &s.windowView());
        expectRect(s.loading.containerView()->frame(), c.card);
        expectRect(s.loading.containerView()->viewWithIdentifier("loadingAnimation")->frame(), c.animation);
        // Only a missing message leaves the label out. An empty string still creates one, with
        // height 0.
        EXPECT_EQ(static_cast<bool>(s.loading.messageLabel()), c.message.has_value());
        if (c.message) {
            const auto& label = *s.loading.messageLabel();
            EXPECT_EQ(label.textAlignment(), ui::TextAlignment::center);
            EXPECT_EQ(label.font(), ui::Font::system(15, ui::Font::medium));
            EXPECT_EQ(label.numberOfLines(), 0);
            // The label starts below margin, animation and gap, 24 + 60 + 16 = 100, and fills the
            // card between its margins, 160 - 2 * 24 = 112.
            expectRect(label.frame(), {24, 100, 112, c.message->empty() ? 0 : line});
        }
        if (target) {
            // A target that changes size later (a resized window) takes the overlay along, and
            // the card stays centred.
            target->setFrame({0, 0, 390, 844});
            s.windowView().layoutIfNeeded();
            expectRect(overlay->frame(), {0, 0, 390, 844});
            const ui::Rect card = s.loading.containerView()->frame();
            expectRect(card, {(390 - c.card.width) / 2, (844 - c.card.height) / 2, c.card.width, c.card.height});
        }
        if (!c.message) s.driver.savePng("loading-no-message");
        // The manager is shared between the cases, so an overlay left showing would make it ignore
        // the next case's show.
        s.hide();
    }
}

TEST(LoadingManager, ALongMessageKeepsToOneLineAndWidensTheCard) {
    // Nothing limits the card's width, so the label's one line sets it, margins included.
    Screen s;
    // With a target of fixed size, both centred positions can be worked out from 300 and 400.
    auto target = std::make_shared<ui::View>(ui::Rect{0, 0, 300, 400});
    s.windowView().addSubview(target);
    s.loading.showLoading(LoadingStyle::dots, "Looking up the post", target);
    s.driver.advance(LoadingManager::kFadeInSeconds);
    s.windowView().layoutIfNeeded();

    const ui::Size text = s.loading.messageLabel()->intrinsicContentSize();
    // A precondition of this test. Text of up to 160 - 48 = 112 points fits the card's usual width
    // of 160, and then the label would not be what sets it.
    ASSERT_GT(text.width, 160 - 48);
    const double width = text.width + 48, height = 24 + 60 + 16 + text.height + 24;
    expectRect(s.loading.containerView()->frame(), {(300 - width) / 2, (400 - height) / 2, width, height});
    expectRect(s.loading.messageLabel()->frame(), {24, 100, text.width, text.height});
    expectRect(s.loading.containerView()->viewWithIdentifier("loadingAnimation")->frame(), {(width - 60) / 2, 24, 60, 60});
    s.hide();
}

// For the three styles built from subviews, checks the place, look and looping animation of their
// elements. The circular style draws with a sublayer instead and has its own test below.
TEST(LoadingManager, EachStyleRepeatsItsAnimationsWithStaggeredStarts) {
    struct Case {
        LoadingStyle style;
        const char* name;
        const char* key;
        double stagger;
        ui::Size size;
        double cornerRadius;
        std::vector<double> xs;  // the elements' x in the 60 × 60 animation view
        std::vector<ui::Color> colors;
        std::function<void(const ui::LayerAnimation&)> check;
    };
    const auto blue = ui::Color::systemBlue();
    // Builds a check for one keyframe animation. The returned lambda copies path, values and
    // duration, because it is called long after this call's parameters are gone. The ASSERT inside
    // leaves only the lambda, which is why it returns nothing.
    const auto keyframes = [](const char* path, std::vector<double> values, double duration) {
        return [=](const ui::LayerAnimation& a) {
            auto* k = dynamic_cast<const ui::KeyframeAnimation*>(&a);
            ASSERT_TRUE(k);
            EXPECT_EQ(k->keyPath, path);
            EXPECT_EQ(k->values, values);
            EXPECT_EQ(k->keyTimes, (std::vector<double>{0, 0.5, 1}));
            EXPECT_EQ(k->duration, duration);
        };
    };
    // The x values centre each row in 60 points. Three dots of 12 with gaps of 10 take 56, so they
    // start at (60 - 56) / 2 = 2 and step by 22. Five bars of 4 with gaps of 6 take 44, so they
    // start at 8 and step by 10. The two pulse circles of 50 lie on top of each other at 5 and
    // differ only in when they begin.
    const Case cases[] = {
        {LoadingStyle::dots, "dots", "scaleAnimation", 0.3, {12, 12}, 6, {2, 24, 46},
         {blue, ui::Color::systemTeal(), ui::Color::systemIndigo()}, keyframes("transform.scale", {1.0, 1.4, 1.0}, 1.2)},
        {LoadingStyle::pulse, "pulse", "pulseAnimation", 0.75, {50, 50}, 25, {5, 5},
         {blue.withAlphaComponent(0.4), blue.withAlphaComponent(0.4)},
         [](const ui::LayerAnimation& a) {
             auto* group = dynamic_cast<const ui::AnimationGroup*>(&a);
             ASSERT_TRUE(group);
             EXPECT_EQ(group->duration, 1.5);
             ASSERT_EQ(group->animations.size(), 2u);
             const std::pair<const char*, std::pair<double, double>> members[] = {{"transform.scale", {0.5, 1.2}},
                                                                                   {"opacity", {0.8, 0}}};
             for (std::size_t m = 0; m < 2; ++m) {
                 auto* basic = dynamic_cast<const ui::BasicAnimation*>(group->animations[m].get());
                 ASSERT_TRUE(basic);
                 EXPECT_EQ(basic->keyPath, members[m].first);
                 EXPECT_EQ(basic->fromValue, members[m].second.first);
                 EXPECT_EQ(basic->toValue, members[m].second.second);
                 EXPECT_FALSE(basic->duration) << "the members take the group's timing";
                 // The repeating is left to the group, so its members play once per round.
                 EXPECT_EQ(basic->repeatCount, 1);
             }
         }},
        {LoadingStyle::wave, "wave", "waveAnimation", 0.15, {4, 30}, 2, {8, 18, 28, 38, 48},
         {blue, blue, blue, blue, blue}, keyframes("transform.scale.y", {1.0, 0.4, 1.0}, 1.3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        // Read before the show. Running the queue does not move the clock, so this is also the
        // time at which the animations are added.
        const double shownAt = ui::currentMediaTime();
        s.loading.showLoading(c.style, "Loading...");
        s.driver.runUntilIdle();
        auto animation = s.loading.containerView()->viewWithIdentifier("loadingAnimation");
        s.windowView().layoutIfNeeded();
        ASSERT_EQ(animation->subviews().size(), c.xs.size());
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& element = *animation->subviews()[i];
            // The elements are centred vertically too: y is (60 - 12) / 2 = 24 for dots, 5 for
            // pulse and 15 for wave.
            expectRect(element.frame(), {c.xs[i], (60 - c.size.height) / 2, c.size.width, c.size.height});
            EXPECT_EQ(element.backgroundColor(), c.colors[i]);
            EXPECT_DOUBLE_EQ(element.cornerRadius(), c.cornerRadius);
            // Comparing the whole list of keys also rules out a further animation on the element.
            EXPECT_EQ(element.layer().animationKeys(), std::vector<std::string>{c.key});
            const auto* a = element.layer().animationForKey(c.key);
            ASSERT_TRUE(a);
            EXPECT_EQ(a->repeatCount, ui::LayerAnimation::kRepeatForever);
            // Begin times are absolute media times, with each element one stagger later than the
            // one before. The third dot, for example, begins at shownAt + 2 * 0.3 = shownAt + 0.6.
            EXPECT_NEAR(a->beginTime, shownAt + static_cast<double>(i) * c.stagger, 1e-9);
            c.check(*a);
        }
        s.driver.advance(LoadingManager::kFadeInSeconds + 0.4);
        s.driver.savePng(std::string("loading-") + c.name);
        s.hide();
    }
}

// Checks the arc's settings first and then the drawn pixels, since a wrong anchor or frame would
// leave the settings intact and still make the arc swing around the wrong point.
TEST(LoadingManager, TheCircularArcTurnsAboutTheCentreOfItsView) {
    Screen s;
    const double shownAt = ui::currentMediaTime();
    s.loading.showLoading(LoadingStyle::circular);
    s.driver.runUntilIdle();
    auto animation = s.loading.containerView()->viewWithIdentifier("loadingAnimation");
    EXPECT_TRUE(animation->subviews().empty());
    ASSERT_EQ(animation->layer().sublayers().size(), 1u);
    auto* arc = dynamic_cast<ui::ShapeLayer*>(animation->layer().sublayers()[0].get());
    ASSERT_TRUE(arc);
    expectRect(arc->frame(), {0, 0, 60, 60});
    EXPECT_EQ(arc->strokeColor(), ui::Color::systemBlue());
    EXPECT_EQ(arc->fillColor(), ui::Color::clear());
    EXPECT_DOUBLE_EQ(arc->lineWidth(), 4);
    EXPECT_EQ(arc->lineCap(), ui::ShapeLayer::LineCap::round);
    EXPECT_DOUBLE_EQ(arc->strokeEnd(), 0.7);
    EXPECT_EQ(arc->animationKeys(), std::vector<std::string>{"rotationAnimation"});
    auto* spin = dynamic_cast<const ui::BasicAnimation*>(arc->animationForKey("rotationAnimation"));
    ASSERT_TRUE(spin);
    EXPECT_EQ(spin->keyPath, "transform.rotation.z");
    // Only the end value is set, so the turn starts from the layer's current rotation. Together
    // with a full circle and cumulative repeats, it keeps turning without a jump.
    EXPECT_FALSE(spin->fromValue);
    EXPECT_EQ(spin->toValue, 2 * std::numbers::pi);
    EXPECT_EQ(spin->duration, 1.0);
    EXPECT_TRUE(spin->cumulative);
    EXPECT_EQ(spin->repeatCount, ui::LayerAnimation::kRepeatForever);
    EXPECT_DOUBLE_EQ(spin->beginTime, shownAt);

    // Half a turn apart, the drawn arc's centroid mirrors through the view's centre, and the
    // arc never leaves the view.
    s.driver.advance(LoadingManager::kFadeInSeconds);
    s.windowView().layoutIfNeeded();
    const ui::Rect box = inWindow(*animation);
    // Renders the window and averages the positions of the blue pixels, in points. Only the arc is
    // expected to be blue. As the lambda returns a value it has to use EXPECT, because ASSERT
    // works only in functions returning void.
    const auto blueCentroid = [&] {
        const QImage image = s.driver.render();
        // Pixels per point, taken from the window's width of 390. The half added below aims at the
        // pixel's middle: at a scale of 2, pixel 100 lies at 100.5 / 2 = 50.25 points.
        const double dpr = image.width() / 390.0;
        double sx = 0, sy = 0;
        int count = 0, outside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Keeps strongly blue pixels. White has plenty of blue too, but its red of 255
                // rules it out, and dark or dimmed pixels fail on blue.
                if (c.blue() < 200 || c.red() > 100) continue;
                const double px = (x + 0.5) / dpr, py = (y + 0.5) / dpr;
                outside += !(px > box.minX() && px < box.maxX() && py > box.minY() && py < box.maxY());
                sx += px;
                sy += py;
                ++count;
            }
        }
        EXPECT_GT(count, 100);
        EXPECT_EQ(outside, 0);
        return ui::Point{sx / count, sy / count};
    };
    const ui::Point quarter = blueCentroid();
    // A turn takes 1.0 s, so 0.5 s is exactly half of it.
    s.driver.advance(0.5);
    const ui::Point threeQuarters = blueCentroid();
    // Without this check an arc that did not turn, but happened to be balanced about the centre,
    // would pass the two midpoint checks below.
    EXPECT_GT(std::hypot(quarter.x - threeQuarters.x, quarter.y - threeQuarters.y), 5);
    EXPECT_NEAR((quarter.x + threeQuarters.x) / 2, box.midX(), 1);
    EXPECT_NEAR((quarter.y + threeQuarters.y) / 2, box.midY(), 1);
}
