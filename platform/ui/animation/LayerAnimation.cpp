/*
 * Computes what layer animations make of a set of values at a given local time. Each apply() first
 * checks that the animation still runs, then has phase() split the time into a repetition and a
 * fraction, and writes its result over the values it was given. Groups pass the same values
 * through their members in order, so a later member builds on an earlier one's result.
 */
#include "platform/ui/animation/LayerAnimation.h"

#include <cmath>

#include "platform/core/Clock.h"

namespace ui {

double currentMediaTime() { return core::Clock::now(); }

double LayerAnimation::activeDuration(double inherited) const {
    return duration.value_or(inherited) * repeatCount;
}

void LayerAnimation::phase(double t, double d, double& iteration, double& fraction) const {
    // A zero duration repeated forever gets here: 0 times infinity is NaN, so the callers' end
    // test is false. The end value then shows.
    if (d <= 0) {
        iteration = 0;
        fraction = 1;
        return;
    }
    // With d = 0.5, t = 1.25 gives iteration 2 and fraction 0.5.
    iteration = std::floor(t / d);
    fraction = (t - iteration * d) / d;
    // The very end of the last repetition shows its final value, not the start of the next.
    if (t >= d * repeatCount && std::isfinite(repeatCount)) {
        iteration = repeatCount - 1;
        fraction = 1;
    }
}

void PropertyAnimation::set(const std::string& path, double value, AnimatedValues& values) {
    if (path == "transform.rotation.z" || path == "transform.rotation") {
        values.rotationZ = value;
    } else if (path == "transform.scale") {
        values.scaleX = value;
        values.scaleY = value;
    } else if (path == "transform.scale.x") {
        values.scaleX = value;
    } else if (path == "transform.scale.y") {
        values.scaleY = value;
    } else if (path == "opacity") {
        values.opacity = value;
    }
}

double PropertyAnimation::get(const std::string& path, const AnimatedValues& values) {
    if (path == "transform.rotation.z" || path == "transform.rotation") return values.rotationZ;
    // A uniform scale reads x alone, though set() writes both axes.
    if (path == "transform.scale" || path == "transform.scale.x") return values.scaleX;
    if (path == "transform.scale.y") return values.scaleY;
    if (path == "opacity") return values.opacity;
    return 0;
}

bool BasicAnimation::apply(double t, AnimatedValues& values, double inheritedDuration) const {
    const double d = duration.value_or(inheritedDuration);
    if (t >= d * repeatCount) return false;
    const double base = get(keyPath, values);
    // A missing end comes from the others or from the value beneath: to 5 by 2 runs from 3 to 5,
    // and by 2 alone over a base of 1 runs from 1 to 3.
    const double from = fromValue ? *fromValue : (toValue && byValue ? *toValue - *byValue : base);
    const double to = toValue ? *toValue : (byValue ? from + *byValue : base);
    double iteration = 0, fraction = 0;
    phase(t, d, iteration, fraction);
    double value = from + (to - from) * fraction;
    // From 1 to 3, halfway through iteration 2, gives 2 + 2 * 2 = 6.
    if (cumulative) value += iteration * (to - from);
    set(keyPath, value, values);
    return true;
}

bool KeyframeAnimation::apply(double t, AnimatedValues& out, double inheritedDuration) const {
    const double d = duration.value_or(inheritedDuration);
    if (t >= d * repeatCount || values.empty()) return false;
    double iteration = 0, fraction = 0;
    phase(t, d, iteration, fraction);
    const std::size_t n = values.size();
    auto timeAt = [&](std::size_t i) {
        // Key times count only when there is one per value; otherwise the values are evenly
        // spaced.
        if (keyTimes.size() == n) return keyTimes[i];
        return n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1);
    };
    // Holds when the fraction lies past the last key time.
    double value = values.back();
    if (fraction <= timeAt(0)) {
        value = values.front();
    } else {
        for (std::size_t i = 1; i < n; ++i) {
            if (fraction <= timeAt(i)) {
                const double span = timeAt(i) - timeAt(i - 1);
                // Two keys at the same time make a jump, without dividing by zero.
                const double local = span > 0 ? (fraction - timeAt(i - 1)) / span : 1;
                value = values[i - 1] + (values[i] - values[i - 1]) * local;
                break;
            }
        }
    }
    // Values 0, 2, 6 halfway through iteration 1 give 2 + 6 = 8.
    if (cumulative) value += iteration * values.back();
    PropertyAnimation::set(keyPath, value, out);
    return true;
}

// The members are uniquely owned, so a copy needs its own clones.
AnimationGroup::AnimationGroup(const AnimationGroup& other) : LayerAnimation(other) {
    for (const auto& a : other.animations) animations.push_back(a->clone());
}

bool AnimationGroup::apply(double t, AnimatedValues& values, double inheritedDuration) const {
    const double d = duration.value_or(inheritedDuration);
    if (t >= d * repeatCount) return false;
    double iteration = 0, fraction = 0;
    phase(t, d, iteration, fraction);
    const double local = fraction * d;
    for (const auto& member : animations) {
        // A member that has ended within this repetition leaves the values beneath it.
        const double start = member->beginTime;
        // A member's begin time counts from the start of each repetition: with d = 2 and a start
        // of 0.5, t = 3 gives local 1 and member time 0.5.
        if (local >= start) member->apply(local - start, values, d);
    }
    return true;
}

}  // namespace ui
