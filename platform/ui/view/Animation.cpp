/*
 * Runs view property animations and tracks which views need repainting as the clock moves. An
 * animate call opens a transaction, and setters called inside the block report to willChange,
 * which records a track from the shown value to the new one. Painting asks presentation for the
 * value in between, while commit schedules finishDue to remove tracks that have run out.
 * Completions are posted to the main queue. All of this shares one Animator without locks, holding
 * views and layers by raw pointer, so they must report their destruction.
 */
#include "platform/ui/view/Animation.h"

#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/core/MainQueue.h"
#include "platform/ui/view/Layer.h"
#include "platform/ui/view/View.h"

namespace ui {
namespace {
// Clock readings and delays are sums of doubles; this much early still counts as due.
constexpr double kTimeSlack = 1e-9;
}  // namespace

// The transaction has to be open before the changes run, since setters join the innermost open
// one. Its start time is therefore taken before the block executes.
void animate(double duration, double delay, TimingCurve curve, const std::function<void()>& changes,
             std::function<void(bool)> completion) {
    auto& animator = Animator::shared();
    animator.begin(duration, delay, curve, std::move(completion));
    if (changes) changes();
    animator.commit();
}

void animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion) {
    animate(duration, 0, TimingCurve::easeInOut(), changes, std::move(completion));
}

void animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity,
                       const std::function<void()>& changes, std::function<void(bool)> completion) {
    animate(duration, delay, TimingCurve::spring(duration, dampingRatio, initialVelocity), changes,
            std::move(completion));
}

void performWithoutAnimation(const std::function<void()>& changes) {
    auto& animator = Animator::shared();
    // A counter and not a flag, so calls can nest. An animation already running on a changed
    // property is still cancelled, as willChange removes it before checking this.
    ++animator.suppressed;
    changes();
    --animator.suppressed;
}

Animator& Animator::shared() {
    // Never deleted, so calls made during static destruction still find a live object.
    static Animator* animator = new Animator();
    return *animator;
}

void Animator::begin(double duration, double delay, TimingCurve curve, std::function<void(bool)> completion) {
    auto tx = std::make_shared<Transaction>();
    tx->start = core::Clock::now() + std::max(0.0, delay);
    tx->duration = std::max(0.0, duration);
    tx->curve = curve;
    tx->completion = std::move(completion);
    open.push_back(std::move(tx));
}

void Animator::commit() {
    auto tx = open.back();
    open.pop_back();
    // With nothing to animate the completion is posted at once, without waiting for the delay or
    // duration.
    if (tx->tracks == 0) {
        tx->done = true;
        if (tx->completion) core::MainQueue::async([completion = std::move(tx->completion)] { completion(true); });
        return;
    }
    for (const auto& [view, property] : tx->pending) view->invalidate(Invalidation::display);
    tx->pending.clear();
    // Measured from now because the block itself may have taken time. The timer ends whatever is
    // due, not just this transaction.
    const double wait = std::max(0.0, tx->start + tx->duration - core::Clock::now());
    core::MainQueue::after(wait, [] { Animator::shared().finishDue(); });
}

void Animator::willChange(View& view, Property property, const Value& shown, const Value& next) {
    // Removal comes first, even outside a block, so a view has at most one track per property and
    // a plain set stops a running animation.
    removeTrack(view, property, true);
    // Setters call this only when the stored value changes; a change that looks the same on
    // screen still runs its full duration, so the animation's completion waits for it.
    if (open.empty() || suppressed > 0) return;
    auto& tx = open.back();
    // Zero duration with a delay still gets a track: the old value stays until the start time,
    // then jumps.
    if (tx->duration <= 0 && tx->start <= core::Clock::now()) return;
    tracks[&view].push_back(Track{property, shown, next, tx});
    ++tx->tracks;
    tx->pending.emplace_back(&view, property);
}

std::optional<Animator::Value> Animator::presentation(const View& view, Property property) const {
    if (tracks.empty()) return std::nullopt;
    auto it = tracks.find(&view);
    if (it == tracks.end()) return std::nullopt;
    for (const auto& track : it->second) {
        if (track.property != property) continue;
        const auto& tx = *track.transaction;
        const double now = core::Clock::now();
        // During the delay the model already holds the new value, so the old one is returned to
        // keep it on screen.
        if (now < tx.start) return track.from;
        const double fraction = tx.duration > 0 ? (now - tx.start) / tx.duration : 1;
        const double p = tx.curve.progress(fraction);
        Value v{};
        // With a linear curve, 0.1 seconds into a 0.4-second change from 0 to 8 gives a fraction
        // of 0.25 and a value of 2.
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = track.from[i] + (track.to[i] - track.from[i]) * p;
        return v;
    }
    return std::nullopt;
}

void Animator::removeTrack(View& view, Property property, bool interrupted) {
    auto it = tracks.find(&view);
    if (it == tracks.end()) return;
    auto& list = it->second;
    for (auto t = list.begin(); t != list.end(); ++t) {
        if (t->property != property) continue;
        // Copied before the erase, which may drop the last other reference to the transaction.
        auto tx = t->transaction;
        list.erase(t);
        if (list.empty()) tracks.erase(it);
        trackEnded(tx, interrupted);
        return;
    }
}

void Animator::trackEnded(const std::shared_ptr<Transaction>& tx, bool interrupted) {
    if (interrupted) tx->interrupted = true;
    // The completion waits for the last track, and one interrupted track is enough to make it
    // report false.
    if (--tx->tracks > 0 || tx->done) return;
    tx->done = true;
    if (!tx->completion) return;
    // Never inside the setter or the frame that ended it: the completion may start new animations.
    core::MainQueue::async([completion = std::move(tx->completion), finished = !tx->interrupted] {
        completion(finished);
    });
}

void Animator::viewDestroyed(const View& view) {
    ticking.erase(&view);
    auto it = tracks.find(&view);
    if (it == tracks.end()) return;
    // The entry leaves the map before its tracks end, so no pointer to the dying view remains
    // there.
    auto list = std::move(it->second);
    tracks.erase(it);
    for (auto& track : list) trackEnded(track.transaction, true);
}

void Animator::finishDue() {
    const double now = core::Clock::now();
    // Ended tracks are collected first, so no view is called while the map is being iterated.
    std::vector<std::pair<View*, std::shared_ptr<Transaction>>> ended;
    for (auto it = tracks.begin(); it != tracks.end();) {
        auto& list = it->second;
        for (auto t = list.begin(); t != list.end();) {
            if (now + kTimeSlack >= t->transaction->start + t->transaction->duration) {
                ended.emplace_back(const_cast<View*>(it->first), t->transaction);
                t = list.erase(t);
            } else {
                ++t;
            }
        }
        it = list.empty() ? tracks.erase(it) : std::next(it);
    }
    for (auto& [view, tx] : ended) {
        view->invalidate(Invalidation::display);
        trackEnded(tx, false);
    }
}

void Animator::layerAnimationsChanged(Layer& layer) {
    if (layer.hasAnimations()) {
        animatedLayers.insert(&layer);
    } else {
        animatedLayers.erase(&layer);
    }
}

void Animator::layerDestroyed(Layer& layer) { animatedLayers.erase(&layer); }

void Animator::setTicking(const View& view, bool on) {
    if (on) {
        ticking.insert(&view);
    } else {
        ticking.erase(&view);
    }
}

std::vector<View*> Animator::animatingViews() {
    std::vector<View*> views;
    const double now = core::Clock::now();
    for (auto it = animatedLayers.begin(); it != animatedLayers.end();) {
        Layer* layer = *it;
        // Called for its effect on the layer, not its result: the check below drops layers left
        // without animations. The owner is added before that, which gives it one last paint.
        layer->animatedValues(now);
        if (View* owner = layer->owner()) views.push_back(owner);
        it = layer->hasAnimations() ? std::next(it) : animatedLayers.erase(it);
    }
    // A view can appear more than once, for example when it both ticks and has a track.
    for (const auto& entry : tracks) views.push_back(const_cast<View*>(entry.first));
    for (const View* view : ticking) views.push_back(const_cast<View*>(view));
    return views;
}

}  // namespace ui
