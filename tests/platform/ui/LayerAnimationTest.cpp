// Layer animations as the loading styles use them: staggered starts, forever repeats.
#include <gtest/gtest.h>

#include "platform/core/Clock.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/ui/view/Layer.h"
#include "platform/ui/view/View.h"

using namespace ui;

namespace {
// Advances the current run loop by a number of seconds. The tests rely on now() moving by the same
// amount, since they work out steps as differences between clock readings and no real time has to
// pass.
void step(double seconds) { core::testing::RunLoop::current().advance(seconds); }
double now() { return core::Clock::now(); }
}  // namespace

// With the dots, begin times are 0, 0.3 and 0.6 s after start and half a cycle is 0.6 s, so the
// middle value 1.4 is expected at 0.6, 0.9 and 1.2 s.
TEST(LayerAnimation, KeyframesStartAtTheirBeginTimes) {
    struct Style {
        const char* name;
        const char* keyPath;
        std::vector<double> values;
        double duration, stagger;
        int count;
    };
    const Style styles[] = {
        {"dots", "transform.scale", {1.0, 1.4, 1.0}, 1.2, 0.3, 3},
        {"wave", "transform.scale.y", {1.0, 0.4, 1.0}, 1.3, 0.15, 5},
    };
    for (const auto& s : styles) {
        SCOPED_TRACE(s.name);
        // Read once per style, so that all begin times and targets count from the same instant.
        const double start = now();
        std::vector<std::shared_ptr<View>> elements;
        for (int i = 0; i < s.count; ++i) {
            auto v = std::make_shared<View>(Rect{0, 0, 12, 12});
            KeyframeAnimation a(s.keyPath);
            a.values = s.values;
            a.keyTimes = {0, 0.5, 1};
            a.duration = s.duration;
            a.repeatCount = LayerAnimation::kRepeatForever;
            // Begin times are absolute clock times, not delays, hence the added start.
            a.beginTime = start + i * s.stagger;
            v->layer().addAnimation(a, "anim");
            elements.push_back(v);
        }
        // Samples an element at the current clock time. The key path decides which axis is read:
        // the uniform scale is checked through scaleX, the vertical one through scaleY.
        auto valueOf = [&](int i) {
            const auto values = elements[static_cast<std::size_t>(i)]->layer().animatedValues(now());
            return std::string(s.keyPath) == "transform.scale" ? values.scaleX : values.scaleY;
        };
        // Each element reaches its middle value half a cycle after its own start.
        for (int i = 0; i < s.count; ++i) {
            SCOPED_TRACE(i);
            const double target = start + i * s.stagger + s.duration / 2;
            // Targets grow by one stagger per element, so after the first step each further step
            // is exactly the stagger and the clock never has to go back.
            step(target - now());
            EXPECT_NEAR(valueOf(i), s.values[1], 1e-9);
            // The next element is one stagger behind: for the dots it is 0.3 s into its cycle,
            // short of the 0.6 s midpoint. The last element has no follower to compare with.
            if (i + 1 < s.count) {
                EXPECT_NE(valueOf(i + 1), s.values[1]);
            }
        }
        // Before its begin time the last element shows its model value, and it repeats forever.
        EXPECT_EQ(elements.back()->layer().animatedValues(start + (s.count - 1) * s.stagger - 0.01).scaleY, 1.0);
        step(100 * s.duration);
        EXPECT_TRUE(elements.back()->layer().hasAnimations());
        EXPECT_EQ(elements.back()->layer().animationKeys(), std::vector<std::string>{"anim"});
    }
}

// The members set no duration of their own. Half a group cycle is 0.75 s, which is also the delay
// of the second circle, so one is half way whenever the other starts.
TEST(LayerAnimation, PulseGroupMembersTakeTheGroupsDuration) {
    const double start = now();
    std::vector<std::shared_ptr<View>> circles;
    for (int i = 0; i < 2; ++i) {
        BasicAnimation scale("transform.scale");
        scale.fromValue = 0.5;
        scale.toValue = 1.2;
        BasicAnimation opacity("opacity");
        opacity.fromValue = 0.8;
        opacity.toValue = 0;
        AnimationGroup group;
        group.add(scale);
        group.add(opacity);
        group.duration = 1.5;
        group.repeatCount = LayerAnimation::kRepeatForever;
        group.beginTime = start + i * 0.75;
        auto circle = std::make_shared<View>(Rect{0, 0, 50, 50});
        circle->layer().addAnimation(group, "pulseAnimation");
        circles.push_back(circle);
    }
    // The first circle is half way: 0.5 + 0.7 / 2 = 0.85 for the scale and 0.8 / 2 = 0.4 for the
    // opacity. The second has run for no time at all and shows its from values.
    step(0.75);
    auto first = circles[0]->layer().animatedValues(now());
    auto second = circles[1]->layer().animatedValues(now());
    EXPECT_NEAR(first.scaleX, 0.85, 1e-9);
    EXPECT_NEAR(first.opacity, 0.4, 1e-9);
    EXPECT_NEAR(second.scaleX, 0.5, 1e-9);  // just starting
    EXPECT_NEAR(second.opacity, 0.8, 1e-9);
    step(0.75);  // the first starts over, the second is half way
    first = circles[0]->layer().animatedValues(now());
    second = circles[1]->layer().animatedValues(now());
    EXPECT_NEAR(first.scaleX, 0.5, 1e-9);
    EXPECT_NEAR(second.scaleX, 0.85, 1e-9);
}

// Cumulative repeats add up: 2.25 turns of 2π give 4.5π, where a plain repeat would read only the
// quarter turn, π / 2.
TEST(LayerAnimation, CumulativeRotationKeepsTurningAndFiniteOnesEnd) {
    auto arc = std::make_shared<View>(Rect{0, 0, 60, 60});
    BasicAnimation rotation("transform.rotation.z");
    rotation.toValue = 2 * M_PI;
    rotation.duration = 1.0;
    rotation.cumulative = true;
    rotation.repeatCount = LayerAnimation::kRepeatForever;
    arc->layer().addAnimation(rotation, "rotationAnimation");
    step(2.25);
    EXPECT_NEAR(arc->layer().animatedValues(now()).rotationZ, 4.5 * M_PI, 1e-9);

    BasicAnimation fade("opacity");
    fade.fromValue = 1;
    fade.toValue = 0;
    fade.duration = 0.5;
    // Two runs of 0.5 s last 1 s. At 0.75 s the second run is half way, so the opacity is 0.5;
    // after another 0.3 s, at 1.05 s, both runs are over.
    fade.repeatCount = 2;
    arc->layer().addAnimation(fade, "fade");
    step(0.75);
    EXPECT_NEAR(arc->layer().animatedValues(now()).opacity, 0.5, 1e-9);
    step(0.3);
    EXPECT_EQ(arc->layer().animatedValues(now()).opacity, 1);  // over: removed, the model shows
    EXPECT_EQ(arc->layer().animationForKey("fade"), nullptr);
    EXPECT_NE(arc->layer().animationForKey("rotationAnimation"), nullptr);
}
