/*
 * Sends drags, flings and taps through the test driver and checks two sides of each gesture: the
 * states and values a recognizer reports to its callback, and the touches that still reach the
 * view. The pan tests collect states, translation and velocity in the callback and compare them
 * after the gesture has finished. The tap test puts a recognizer on a background view and looks at
 * how its child and a button on it fare.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls/Button.h"
#include "platform/ui/testing/Driver.h"
#include "platform/ui/view/GestureRecognizer.h"

using namespace ui;
using State = GestureRecognizer::State;

namespace {
// A view that records what reached it.
class TouchLog : public View {
public:
    // Each kind of touch adds one letter, so a whole gesture compares as a short string: "bme" ran
    // to its end, "bmc" was taken away from the view.
    void touchesBegan(const Touch&) override { log += "b"; }
    void touchesMoved(const Touch&) override {
        // Repeated moves collapse into one "m", so the log does not depend on how many steps the
        // driver splits a drag into.
        if (log.empty() || log.back() != 'm') log += "m";
    }
    void touchesEnded(const Touch&) override { log += "e"; }
    void touchesCancelled(const Touch&) override { log += "c"; }
    std::string log;
};
}  // namespace

// Window distances are divided by the view's scale: at scale 2, a movement of (120, 40) reads as
// (60, 20) and a speed of (600, 200) as (300, 100).
TEST(PanGestureRecognizer, ReportsTranslationAndVelocityInTheGivenView) {
    struct Case {
        const char* name;
        AffineTransform transform;
        Point translation, velocity;  // in the window
        Point expectedTranslation, expectedVelocity;  // in the view
    };
    const Case cases[] = {
        {"plain", {}, {120, 40}, {600, 200}, {120, 40}, {600, 200}},
        {"view scaled twice", AffineTransform::scale(2, 2), {120, 40}, {600, 200}, {60, 20}, {300, 100}},
        {"upward, fast", {}, {0, -200}, {0, -1500}, {0, -200}, {0, -1500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::testing::Driver driver;
        auto view = std::make_shared<TouchLog>();
        view->setFrame({45, 222, 300, 400});
        view->setTransform(c.transform);
        driver.root().addSubview(view);
        std::vector<State> states;
        Point endTranslation, endVelocity;
        view->addGestureRecognizer(std::make_shared<PanGestureRecognizer>([&](PanGestureRecognizer& pan) {
            // Runs once for each state change or move. The two values are overwritten every time,
            // so after the fling they hold what the last call, in the ended state, read.
            states.push_back(pan.state());
            endTranslation = pan.translationInView(view.get());
            endVelocity = pan.velocityInView(view.get());
        }));

        // The start is the centre of the view's frame (45 + 150, 222 + 200), so it lies inside the
        // view at either scale.
        driver.fling({195, 422}, c.translation, c.velocity);

        // An assertion that stops the test, because the lines below read the first, second and
        // last elements.
        ASSERT_GE(states.size(), 3u);
        EXPECT_EQ(states.front(), State::began);
        EXPECT_EQ(states[1], State::changed);
        EXPECT_EQ(states.back(), State::ended);
        EXPECT_NEAR(endTranslation.x, c.expectedTranslation.x, 1e-6);
        EXPECT_NEAR(endTranslation.y, c.expectedTranslation.y, 1e-6);
        EXPECT_NEAR(endVelocity.x, c.expectedVelocity.x, 1e-3);
        EXPECT_NEAR(endVelocity.y, c.expectedVelocity.y, 1e-3);
        EXPECT_EQ(view->log, "bmc") << "the pan cancels the view's touches once it begins";
    }
}

TEST(PanGestureRecognizer, BeginsPastTenPointsAndReadsNoSpeedAfterAPause) {
    ui::testing::Driver driver;
    auto view = std::make_shared<TouchLog>();
    view->setFrame({0, 0, 390, 844});
    driver.root().addSubview(view);
    std::vector<State> states;
    // The velocity starts away from zero, so the later comparison with (0, 0) can only pass if the
    // callback wrote it.
    Point velocity{1, 1}, translation;
    auto pan = std::make_shared<PanGestureRecognizer>([&](PanGestureRecognizer& p) {
        states.push_back(p.state());
        velocity = p.velocityInView(nullptr);
        translation = p.translationInView(nullptr);
    });
    view->addGestureRecognizer(pan);

    // The finger moves (8, 4), which is the square root of 80, about 8.9 points. The pan never
    // begins, so the view keeps its touch to the end and logs "e" instead of "c".
    driver.drag({100, 100}, {108, 104}, 0.2);
    EXPECT_TRUE(states.empty()) << "8.9 points is not a pan yet";
    EXPECT_EQ(view->log, "bme");

    view->log.clear();
    driver.fling({100, 100}, {0, 80}, {0, 900}, 0.2);
    EXPECT_EQ(states.back(), State::ended);
    EXPECT_EQ(velocity, (Point{0, 0})) << "the finger rested 0.2 s before lifting";
    EXPECT_EQ(translation, (Point{0, 80}));

    states.clear();
    // The translation can already be read when this is asked: the first drag below gives a
    // negative x and is refused, the second a positive x and is let through.
    pan->shouldBegin = [](GestureRecognizer& g) {
        return static_cast<PanGestureRecognizer&>(g).translationInView(nullptr).x > 0;
    };
    driver.drag({100, 100}, {60, 100}, 0.2);
    EXPECT_TRUE(states.empty()) << "shouldBegin refused a leftward drag";
    driver.drag({100, 100}, {140, 100}, 0.2);
    EXPECT_EQ(states.front(), State::began);

    // Disabling a running pan cancels it.
    states.clear();
    auto cancelling = std::make_shared<PanGestureRecognizer>([&](PanGestureRecognizer& p) {
        states.push_back(p.state());
        // Disabling from inside the callback brings one more call, with the cancelled state. That
        // state does not match the condition, so the recognizer is disabled once, and the rest of
        // the drag adds nothing.
        if (p.state() == State::changed) p.setEnabled(false);
    });
    // Both recognizers append to the same list of states, so the first one leaves the view before
    // the second is tried.
    view->removeGestureRecognizer(*pan);
    EXPECT_EQ(pan->view(), nullptr);
    view->addGestureRecognizer(cancelling);
    driver.drag({100, 100}, {100, 200}, 0.2);
    EXPECT_EQ(states, (std::vector<State>{State::began, State::changed, State::cancelled}));
}

// The recognizer sits on the background, an ancestor of both the child and the button. A tap on
// the child counts for the background and cancels the child's touch, while a tap on the button
// fires only the button's action.
TEST(TapGestureRecognizer, CancelsTheTouchedViewButLeavesControlsTheirTap) {
    ui::testing::Driver driver;
    auto background = std::make_shared<View>();
    background->setFrame({0, 0, 390, 844});
    auto child = std::make_shared<TouchLog>();
    child->setFrame({20, 100, 350, 200});
    auto button = std::make_shared<Button>();
    button->setTitle("Find");
    button->setFrame({20, 400, 350, 50});
    int buttonTaps = 0, backgroundTaps = 0;
    button->addAction(ControlEvent::touchUpInside, [&] { ++buttonTaps; });
    background->addSubview(child);
    background->addSubview(button);
    driver.root().addSubview(background);
    background->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](TapGestureRecognizer& tap) {
        EXPECT_EQ(tap.state(), State::ended);
        ++backgroundTaps;
    }));

    struct Case {
        const char* name;
        std::function<void()> act;
        int backgroundTaps, buttonTaps;
        std::string childLog;
    };
    const Case cases[] = {
        {"tap on the background's child", [&] { driver.tap(*child); }, 1, 0, "bc"},
        {"tap on the button", [&] { driver.tap(*button); }, 0, 1, ""},
        {"drag on the child", [&] { driver.drag({100, 150}, {100, 250}, 0.2); }, 0, 0, "bme"},
        {"tap while disabled", [&] {
             // The recognizer stays disabled from here on, so this case has to come last. With
             // nothing to claim the tap, the child sees its touch end normally.
             background->gestureRecognizers().front()->setEnabled(false);
             driver.tap(*child);
         }, 0, 0, "be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters, the log and the views are shared by all cases, so each case starts by
        // clearing what the previous one recorded.
        backgroundTaps = buttonTaps = 0;
        child->log.clear();
        c.act();
        EXPECT_EQ(backgroundTaps, c.backgroundTaps);
        EXPECT_EQ(buttonTaps, c.buttonTaps);
        EXPECT_EQ(child->log, c.childLog);
    }
}
