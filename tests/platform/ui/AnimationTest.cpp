// View animations on the virtual clock.
#include <gtest/gtest.h>

#include <optional>

#include "platform/core/testing/RunLoop.h"
#include "platform/ui/view/Animation.h"
#include "platform/ui/view/View.h"

using namespace ui;

namespace {
// Fetches the loop that is current at each call instead of keeping a reference, so the helpers
// follow whichever loop the running test has.
core::testing::RunLoop& loop() { return core::testing::RunLoop::current(); }

// Advancing the clock comes first and draining second: completions are delivered on a loop turn,
// so without the drain an expectation right after a step could miss one that is already due.
void step(double seconds) {
    loop().advance(seconds);
    loop().runUntilIdle();
}
}  // namespace

TEST(Animation, CurvesShapeTheValueBetweenTheEnds) {
    struct Case {
        const char* name;
        TimingCurve curve;
        double at, expected;
    };
    // Ease in and ease out mirror each other, so their values at the middle add up to 1: 0.3153 +
    // 0.6847.
    const Case cases[] = {
        {"linear", TimingCurve::linear(), 0.25, 0.25},
        {"ease in", TimingCurve::easeIn(), 0.5, 0.3153},
        {"ease out", TimingCurve::easeOut(), 0.5, 0.6847},
        {"ease in-out, middle", TimingCurve::easeInOut(), 0.5, 0.5},
        {"ease in-out, first quarter", TimingCurve::easeInOut(), 0.25, 0.1291},
        {"ease in-out, end", TimingCurve::easeInOut(), 1.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
        view->setAlpha(0);
        animate(2.0, 0, c.curve, [&] { view->setAlpha(1); });
        EXPECT_EQ(view->alpha(), 1);  // the model changes at once
        EXPECT_EQ(view->presentationAlpha(), 0);
        // The position is a fraction of the two-second duration, so 0.25 means half a second in.
        step(2.0 * c.at);
        EXPECT_NEAR(view->presentationAlpha(), c.expected, 2e-3);
        // A further full duration carries every case past its end, the earliest being 0.5 + 2.0
        // seconds, so no animation is left running when the next case begins.
        step(2.0);
    }
}

TEST(Animation, FrameAndTransformAnimateFromWhatIsShown) {
    auto view = std::make_shared<View>(Rect{0, 0, 100, 100});
    view->setTransform(AffineTransform::scale(0.5, 0.5));
    std::optional<bool> finished;
    // Both properties change in one block and share one completion, which is due only when the
    // whole second has passed.
    animate(1.0, 0, TimingCurve::linear(), [&] {
        view->setFrame({100, 200, 200, 100});
        view->setTransform(AffineTransform::identity());
    }, [&](bool f) { finished = f; });
    step(0.5);
    // Halfway from {0, 0, 100, 100} to {100, 200, 200, 100} is {50, 100, 150, 100}. The width is
    // 150 although the shown scale is 0.75 at that moment, so the presentation frame leaves the
    // transform out.
    const Rect f = view->presentationFrame();
    EXPECT_DOUBLE_EQ(f.x, 50);
    EXPECT_DOUBLE_EQ(f.y, 100);
    EXPECT_DOUBLE_EQ(f.width, 150);
    EXPECT_DOUBLE_EQ(view->presentationTransform().a, 0.75);
    // This asks whether the optional is empty, that is, whether the completion has not run. A
    // completion called with false would hold a value and fail here too.
    EXPECT_FALSE(finished);
    step(0.5);
    EXPECT_EQ(finished, true);
    EXPECT_EQ(view->presentationFrame(), (Rect{100, 200, 200, 100}));
}

TEST(Animation, SpringsOvershootWhenUnderdampedAndSettleAtTheirDuration) {
    struct Case {
        double damping, velocity;
        bool overshoots;
    };
    // Only ratios below 1 may pass the target. The starting velocity varies as well, so overshoot
    // is checked both for a pushed spring and for one released at rest.
    for (const Case c : {Case{0.6, 0.5, true}, Case{0.7, 0.5, true}, Case{0.8, 0.0, true}, Case{1.0, 0.0, false}, Case{1.5, 0.0, false}}) {
        SCOPED_TRACE(c.damping);
        auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
        view->setAlpha(0);
        std::optional<bool> finished;
        animateWithSpring(0.5, 0, c.damping, c.velocity, [&] { view->setAlpha(1); }, [&](bool f) { finished = f; });
        double peak = 0, previous = 0;
        bool monotonic = true;
        // Forty-nine steps stop at 0.49 of the 0.5 seconds, which leaves the last step to show
        // that the completion comes at the duration and not before.
        for (int i = 1; i < 50; ++i) {
            step(0.01);
            const double v = view->presentationAlpha();
            peak = std::max(peak, v);
            // The small allowance keeps floating-point noise near the settled value from counting
            // as a step backwards.
            monotonic = monotonic && v >= previous - 1e-12;
            previous = v;
        }
        // The threshold has to lie below the weakest overshoot, that of ratio 0.8 from rest:
        // exp(-0.8π / 0.6) is about 0.015, a peak near 1.015.
        EXPECT_EQ(peak > 1.001, c.overshoots);
        EXPECT_EQ(monotonic, !c.overshoots);
        EXPECT_NEAR(view->presentationAlpha(), 1, 0.01);  // just before the end, all but settled
        EXPECT_FALSE(finished);
        step(0.01 + 1e-9);  // fifty steps of 0.01 add up to a hair less than 0.5
        EXPECT_EQ(finished, true);
        EXPECT_EQ(view->presentationAlpha(), 1);
    }
    // A damping ratio of 0.6 overshoots by about the textbook amount for a spring started at rest.
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    view->setAlpha(0);
    animateWithSpring(1.0, 0, 0.6, 0, [&] { view->setAlpha(1); });
    double peak = 0;
    for (int i = 0; i < 100; ++i) {
        step(0.01);
        peak = std::max(peak, view->presentationAlpha());
    }
    // With ratio 0.6 the root is 0.8, so the overshoot is exp(-0.75π), about 0.095, and the peak
    // about 1.095. The tolerance also covers the true peak falling between two samples 0.01
    // seconds apart.
    EXPECT_NEAR(peak, 1 + std::exp(-0.6 * M_PI / std::sqrt(1 - 0.36)), 2e-3);
}

TEST(Animation, ANewAnimationTakesOverFromTheShownValue) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    view->setAlpha(0);
    std::optional<bool> first, second;
    animate(0.25, 0, TimingCurve::easeOut(), [&] { view->setAlpha(1); }, [&](bool f) { first = f; });
    step(0.1);
    const double shown = view->presentationAlpha();
    // The takeover has to begin clearly above 0, or the later checks that the value falls from
    // what was shown would prove nothing.
    ASSERT_GT(shown, 0.1);
    animate(0.2, 0, TimingCurve::easeIn(), [&] { view->setAlpha(0); }, [&](bool f) { second = f; });
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), shown);  // no jump
    // The clock stands still here: the first animation's completion is already queued by the
    // takeover and needs only a loop turn.
    loop().runUntilIdle();
    EXPECT_EQ(first, false);  // taken over: ended early, not finished
    // The second animation runs for its own 0.2 seconds from the takeover, not for what was left
    // of the first, so this is its middle.
    step(0.1);
    EXPECT_LT(view->presentationAlpha(), shown);
    EXPECT_GT(view->presentationAlpha(), 0);
    EXPECT_FALSE(second);
    step(0.1);
    EXPECT_EQ(second, true);
    EXPECT_EQ(view->presentationAlpha(), 0);
}

TEST(Animation, CompletionFlagsDelaysAndEmptyBlocks) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});

    // Nothing changed: the completion still runs, on the next turn, as finished.
    std::optional<bool> empty;
    animate(0.3, [] {}, [&](bool f) { empty = f; });
    // An empty block must not call its completion inside animate() itself, so the flag is still
    // unset until the loop turns.
    EXPECT_FALSE(empty);
    loop().runUntilIdle();
    EXPECT_EQ(empty, true);

    // A delay shows the old value until the animation starts.
    std::optional<bool> delayed;
    // The delay comes before the duration: the fade runs from 0.5 to 0.7 seconds. The steps below
    // look at 0.4 (not begun), 0.6 (half done) and 0.7 (ended).
    animate(0.2, 0.5, TimingCurve::linear(), [&] { view->setAlpha(0); }, [&](bool f) { delayed = f; });
    step(0.4);
    EXPECT_EQ(view->presentationAlpha(), 1);
    step(0.2);
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 1e-9);
    step(0.1);
    EXPECT_EQ(delayed, true);

    // Setting the value directly mid-way ends the animation unfinished.
    std::optional<bool> interrupted;
    animate(1.0, [&] { view->setAlpha(1); }, [&](bool f) { interrupted = f; });
    step(0.5);
    view->setAlpha(0.3);
    loop().runUntilIdle();
    EXPECT_EQ(interrupted, false);
    EXPECT_EQ(view->presentationAlpha(), 0.3);

    // Without animation even inside a block.
    animate(1.0, [&] { performWithoutAnimation([&] { view->setAlpha(0.9); }); });
    // No step is needed: the shown value equals the model at once, although the enclosing block
    // asks for a one-second animation.
    EXPECT_EQ(view->presentationAlpha(), 0.9);
}

TEST(Animation, BackgroundColourBlends) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    view->setBackgroundColor(Color::black().withAlphaComponent(0.5));
    animate(0.3, 0, TimingCurve::linear(), [&] { view->setBackgroundColor(Color::clear()); });
    step(0.15);
    // Alpha goes from 0.5 to 0 in 0.3 seconds, so at 0.15 it is 0.25.
    const QColor c = view->presentationBackgroundColor()->resolved();
    EXPECT_NEAR(c.alphaF(), 0.25, 1e-3);
    step(0.15);
    // Once ended, the shown colour is the very colour that was set and no longer a computed blend.
    EXPECT_EQ(view->presentationBackgroundColor(), Color::clear());
}
