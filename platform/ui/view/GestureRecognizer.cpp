/*
 * Turns a touch sequence into state changes and action calls. handle() stores the touch's window
 * position and passes the touch by phase to the subclass hooks, which answer through setState(),
 * tryToBegin() or fail(). A tap goes from possible straight to ended, while a pan passes through
 * began and changed. A finished recognizer ignores touches until reset().
 */
#include "platform/ui/view/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Clock.h"
#include "platform/ui/view/View.h"

namespace ui {
namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A vector from a view's coordinates into the window's.
Point vectorInWindow(Point vector, const View* view) {
    if (view == nullptr) return vector;
    // Subtracting the converted origin cancels the view's offset: if the view sits unscaled at
    // (100, 50), the vector (5, 0) gives (105, 50) minus (100, 50), again (5, 0).
    const Point a = view->convertPoint({0, 0}, nullptr);
    const Point b = view->convertPoint(vector, nullptr);
    return {b.x - a.x, b.y - a.y};
}
}  // namespace

Point vectorInView(Point vector, const View* view) {
    if (view == nullptr) return vector;
    const Point a = view->convertPointFrom({0, 0}, nullptr);
    const Point b = view->convertPointFrom(vector, nullptr);
    return {b.x - a.x, b.y - a.y};
}

// GestureRecognizer

int GestureRecognizer::addTarget(Action action) {
    // Handles count up and are not reused, so an old handle can't remove a later action.
    targets_.push_back({nextHandle_, std::move(action)});
    return nextHandle_++;
}

void GestureRecognizer::removeTarget(int handle) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [&](const Entry& e) { return e.handle == handle; }),
                   targets_.end());
}

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // The cancelled state lasts until reset(), even if the recognizer is enabled again before
    // that.
    if (!enabled && isActive()) setState(State::cancelled);
}

Point GestureRecognizer::locationInView(const View* view) const {
    return view ? view->convertPointFrom(current_, nullptr) : current_;
}

bool GestureRecognizer::isFinished() const {
    return state_ == State::ended || state_ == State::cancelled || state_ == State::failed;
}

void GestureRecognizer::handle(const Touch& touch) {
    if (!enabled_ || isFinished()) return;
    current_ = touch.locationInWindow;
    switch (touch.phase) {
        case Touch::Phase::began:
            // Set before the hook runs, so that touchBegan() can already read touchStart().
            start_ = touch.locationInWindow;
            touchBegan(touch);
            break;
        case Touch::Phase::moved: touchMoved(touch); break;
        case Touch::Phase::ended: touchEnded(touch); break;
        case Touch::Phase::cancelled: touchCancelled(touch); break;
    }
}

void GestureRecognizer::touchCancelled(const Touch&) { setState(isActive() ? State::cancelled : State::failed); }

// A running gesture reports cancelled to its actions, one still possible fails silently, and a
// finished one keeps its state, so a second call notifies nobody.
void GestureRecognizer::fail() {
    if (isActive()) {
        setState(State::cancelled);
    } else if (state_ == State::possible) {
        state_ = State::failed;
    }
}

void GestureRecognizer::reset() {
    state_ = State::possible;
    didReset();
}

void GestureRecognizer::setState(State state) {
    state_ = state;
    if (state == State::possible || state == State::failed) return;
    // Keep this recognizer and the list stable while actions run; they may change either.
    auto keep = weak_from_this().lock();
    // An action removed by an earlier one in this round still runs; one added waits for the next
    // state change.
    std::vector<Action> due;
    for (const auto& t : targets_) due.push_back(t.action);
    for (auto& action : due) action(*this);
}

bool GestureRecognizer::tryToBegin() {
    if (shouldBegin && !shouldBegin(*this)) {
        state_ = State::failed;
        return false;
    }
    setState(State::began);
    return true;
}

// TapGestureRecognizer

TapGestureRecognizer::TapGestureRecognizer(std::function<void(TapGestureRecognizer&)> action) {
    // The cast holds because setState() passes the very object this action was added to.
    if (action) addTarget([action = std::move(action)](GestureRecognizer& g) { action(static_cast<TapGestureRecognizer&>(g)); });
}

void TapGestureRecognizer::touchBegan(const Touch&) {}

void TapGestureRecognizer::touchMoved(const Touch& touch) {
    // A move by (6, 8) is exactly 10 points and still a tap; (8, 8), about 11.3, fails.
    if (distance(touch.locationInWindow, touchStart()) > kSlop) fail();
}

void TapGestureRecognizer::touchEnded(const Touch& touch) {
    // The lift may come at a new place with no move before it, so the distance is tested again.
    if (distance(touch.locationInWindow, touchStart()) > kSlop) {
        fail();
        return;
    }
    // Asked here and not through tryToBegin(), which would report began first.
    if (shouldBegin && !shouldBegin(*this)) {
        fail();
        return;
    }
    setState(State::ended);
}

// PanGestureRecognizer

PanGestureRecognizer::PanGestureRecognizer(std::function<void(PanGestureRecognizer&)> action) {
    if (action) addTarget([action = std::move(action)](GestureRecognizer& g) { action(static_cast<PanGestureRecognizer&>(g)); });
}

void PanGestureRecognizer::record(const Touch& touch) {
    // A resting touch adds no samples, so the last one keeps the time of the last real movement,
    // which windowVelocity() needs to notice the rest.
    if (!samples_.empty() && samples_.back().point == touch.locationInWindow) return;
    // The trimming below leaves at least two samples: with 0, 0.04 and 0.08 stored, one at 0.2
    // drops the first two and keeps 0.08 and 0.2.
    samples_.push_back({touch.timestamp, touch.locationInWindow});
    while (samples_.size() > 2 && touch.timestamp - samples_[1].time >= kVelocityWindow) samples_.pop_front();
}

void PanGestureRecognizer::touchBegan(const Touch& touch) {
    origin_ = touch.locationInWindow;
    samples_.clear();
    record(touch);
}

void PanGestureRecognizer::touchMoved(const Touch& touch) {
    record(touch);
    if (state() == State::possible) {
        // The move that crosses the threshold reports began, not changed. origin_ stays at the
        // touch-down point, so the translation is then already over 10 points.
        if (distance(touch.locationInWindow, touchStart()) > kThreshold) tryToBegin();
        return;
    }
    setState(State::changed);
}

void PanGestureRecognizer::touchEnded(const Touch& touch) {
    record(touch);
    if (isActive()) {
        setState(State::ended);
    } else {
        fail();
    }
}

void PanGestureRecognizer::didReset() {
    samples_.clear();
    // Makes the translation read zero after a reset.
    origin_ = touchNow();
}

Point PanGestureRecognizer::translationInView(const View* view) const {
    const Point now = touchNow();
    return vectorInView({now.x - origin_.x, now.y - origin_.y}, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
    const Point w = vectorInWindow(translation, view);
    const Point now = touchNow();
    // Shifts the origin so that the translation reads as given: at (50, 40) a translation of (10,
    // 0) puts it at (40, 40), and a move to (53, 40) then reads (13, 0).
    origin_ = {now.x - w.x, now.y - w.y};
}

Point PanGestureRecognizer::windowVelocity() const {
    if (samples_.size() < 2) return {};
    const Sample& last = samples_.back();
    if (core::Clock::now() - last.time > kStaleAfter) return {};
    // The oldest sample still inside the window, or the one just before it.
    const Sample* first = &samples_.front();
    for (const auto& s : samples_) {
        if (last.time - s.time <= kVelocityWindow) {
            first = &s;
            break;
        }
    }
    // After a gap only the last sample may lie in the window. With samples at 0.08 and 0.2 the
    // speed is then taken over those 0.12 seconds.
    if (first == &last) first = &samples_[samples_.size() - 2];
    const double span = last.time - first->time;
    // Samples with equal timestamps would divide by zero.
    if (span <= 0) return {};
    return {(last.point.x - first->point.x) / span, (last.point.y - first->point.y) / span};
}

Point PanGestureRecognizer::velocityInView(const View* view) const { return vectorInView(windowVelocity(), view); }

}  // namespace ui
