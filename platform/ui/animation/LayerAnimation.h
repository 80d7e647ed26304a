#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// The media time that layer animations' begin times count in: core::Clock's seconds.
double currentMediaTime();

// The animatable layer values at one moment: the model's values, then what running
// animations make of them.
struct AnimatedValues {
    double rotationZ = 0, scaleX = 1, scaleY = 1, opacity = 1;
};

// A layer animation on one of the key paths "transform.rotation.z" (or "transform.rotation"),
// "transform.scale", "transform.scale.x", "transform.scale.y" and "opacity".
class LayerAnimation {
public:
    static constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

    virtual ~LayerAnimation() = default;
    virtual std::unique_ptr<LayerAnimation> clone() const = 0;

    // Absolute media time at which the animation starts; 0 means when it is added.
    double beginTime = 0;
    // Absent: 0.25 s alone, the group's duration inside a group.
    std::optional<double> duration;
    double repeatCount = 1;
    // Each repetition continues from where the previous one ended.
    bool cumulative = false;

    double activeDuration(double inherited = 0.25) const;
    // Applies the value at local time t ≥ 0 (seconds since the start) to `values`, which hold
    // the values beneath (the from value when none is given); false once the animation is over.
    virtual bool apply(double t, AnimatedValues& values, double inheritedDuration = 0.25) const = 0;

protected:
    // The iteration number and the fraction (0…1) within it at local time t.
    void phase(double t, double duration, double& iteration, double& fraction) const;
};

class PropertyAnimation : public LayerAnimation {
public:
    std::string keyPath;

protected:
    static void set(const std::string& keyPath, double value, AnimatedValues& values);
    static double get(const std::string& keyPath, const AnimatedValues& values);
};

// From/to/by between two values, linear in time.
class BasicAnimation : public PropertyAnimation {
public:
    BasicAnimation() = default;
    explicit BasicAnimation(std::string path) { keyPath = std::move(path); }
    std::optional<double> fromValue, toValue, byValue;

    std::unique_ptr<LayerAnimation> clone() const override { return std::make_unique<BasicAnimation>(*this); }
    bool apply(double t, AnimatedValues& values, double inheritedDuration) const override;
};

// Values at key times (fractions 0…1; evenly spaced when empty), linear between them.
class KeyframeAnimation : public PropertyAnimation {
public:
    KeyframeAnimation() = default;
    explicit KeyframeAnimation(std::string path) { keyPath = std::move(path); }
    std::vector<double> values;
    std::vector<double> keyTimes;

    std::unique_ptr<LayerAnimation> clone() const override { return std::make_unique<KeyframeAnimation>(*this); }
    bool apply(double t, AnimatedValues& values, double inheritedDuration) const override;
};

// Runs its members together on its own timeline; members without a duration take the group's.
class AnimationGroup : public LayerAnimation {
public:
    AnimationGroup() = default;
    AnimationGroup(const AnimationGroup& other);
    AnimationGroup& operator=(const AnimationGroup&) = delete;
    std::vector<std::unique_ptr<LayerAnimation>> animations;

    void add(const LayerAnimation& animation) { animations.push_back(animation.clone()); }
    std::unique_ptr<LayerAnimation> clone() const override { return std::make_unique<AnimationGroup>(*this); }
    bool apply(double t, AnimatedValues& values, double inheritedDuration) const override;
};

}  // namespace ui
