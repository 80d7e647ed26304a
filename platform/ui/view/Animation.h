#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ui/animation/TimingCurve.h"

namespace ui {

class View;
class Layer;

// Animates every change that `changes` makes to a view's frame, bounds, centre, alpha,
// transform or background colour, from what is on screen to the new value; returns at once.
// The completion runs on the main queue with whether every animation ran to its end.
void animate(double duration, double delay, TimingCurve curve, const std::function<void()>& changes,
             std::function<void(bool finished)> completion = {});
void animate(double duration, const std::function<void()>& changes, std::function<void(bool finished)> completion = {});
void animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity,
                       const std::function<void()>& changes, std::function<void(bool finished)> completion = {});
// Runs `changes` with no animation even inside an animation block.
void performWithoutAnimation(const std::function<void()>& changes);

// The one animation driver: the running view animations and the layers that have layer
// animations, all timed by core::Clock.
class Animator {
public:
    enum class Property { center, bounds, alpha, transform, backgroundColor };
    // Room for a colour's three variants, four components each.
    using Value = std::array<double, 12>;

    static Animator& shared();

    // Called by view setters before the model changes.
    void willChange(View& view, Property property, const Value& shown, const Value& next);
    // The value on screen now, when the property is animating.
    std::optional<Value> presentation(const View& view, Property property) const;
    void viewDestroyed(const View& view);

    // Views that draw something new every frame of their own accord (a spinning indicator).
    void setTicking(const View& view, bool ticking);

    void layerAnimationsChanged(Layer& layer);
    void layerDestroyed(Layer& layer);

    // The views whose painting follows the clock now: those with view animations, the owners of
    // layers with layer animations (also of those whose last one ended just now, so that their
    // final look is painted) and the ticking views.
    std::vector<View*> animatingViews();
    // Ends the animations due by now and runs their completions.
    void finishDue();

private:
    friend void animate(double, double, TimingCurve, const std::function<void()>&, std::function<void(bool)>);
    friend void animateWithSpring(double, double, double, double, const std::function<void()>&,
                                  std::function<void(bool)>);
    friend void performWithoutAnimation(const std::function<void()>&);
    struct Transaction;
    struct Track {
        Property property;
        Value from, to;
        std::shared_ptr<Transaction> transaction;
    };
    struct Transaction {
        double start = 0, duration = 0;
        TimingCurve curve = TimingCurve::linear();
        std::function<void(bool)> completion;
        int tracks = 0;
        bool interrupted = false;
        bool done = false;
        std::vector<std::pair<View*, Property>> pending;
    };
    Animator() = default;
    void begin(double duration, double delay, TimingCurve curve, std::function<void(bool)> completion);
    void commit();
    void removeTrack(View& view, Property property, bool interrupted);
    void trackEnded(const std::shared_ptr<Transaction>& transaction, bool interrupted);

    std::vector<std::shared_ptr<Transaction>> open;
    int suppressed = 0;
    std::unordered_map<const View*, std::vector<Track>> tracks;
    std::unordered_set<Layer*> animatedLayers;
    std::unordered_set<const View*> ticking;
};

}  // namespace ui
