/*
 * Collects the rectangles a window must repaint, from one frame to the next. Changes reported
 * through add() record the old extent at once and the view itself for later; collect() adds the
 * new extents, carries animated views over to the following frame and empties the rest. A
 * full-window request overrides the rectangles until the next collect().
 */
#include "platform/ui/host/DamageTracker.h"

#include "platform/core/Clock.h"
#include "platform/ui/rendering/PaintGeometry.h"
#include "platform/ui/view/Animation.h"
#include "platform/ui/view/View.h"

namespace ui {

void DamageTracker::add(View& view) {
    if (all_) return;
    auto [it, added] = changed_.try_emplace(&view, view.weak_from_this());
    if (!added && it->second.expired()) {
        it->second = view.weak_from_this();
        added = true;
    }
    // Once taken, what the view painted in the last frame is in: later changes before the
    // frame show nothing that was on screen.
    if (!added) return;
    const QRect before = PaintGeometry::windowExtent(view, core::Clock::now());
    if (!before.isEmpty()) rects_.push_back(before);
}

void DamageTracker::addAll() {
    all_ = true;
    rects_.clear();
    changed_.clear();
}

DamageTracker::Frame DamageTracker::collect(const ViewHost* host, QRect window) {
    const double now = core::Clock::now();
    Frame frame;
    std::vector<QRect> rects = std::move(rects_);
    // A moved-from vector has no guaranteed content, hence the explicit clear.
    rects_.clear();
    rects.insert(rects.end(), animated_.begin(), animated_.end());
    animated_.clear();
    for (View* view : Animator::shared().animatingViews()) {
        if (view->host() != host) continue;
        frame.animating = true;
        const QRect painted = PaintGeometry::windowExtent(*view, now);
        if (!painted.isEmpty()) animated_.push_back(painted);
    }
    rects.insert(rects.end(), animated_.begin(), animated_.end());
    for (const auto& [address, handle] : changed_) {
        auto view = handle.lock();
        // A view destroyed or moved to another host has no new extent here; its old one is already
        // in the rectangles.
        if (!view || view->host() != host) continue;
        const QRect after = PaintGeometry::windowExtent(*view, now);
        if (!after.isEmpty()) rects.push_back(after);
    }
    changed_.clear();
    // Tested only now because animated_ must be refreshed even when the whole window is repainted.
    if (all_) {
        all_ = false;
        frame.region = window;
    } else {
        frame.region = merged(rects, window);
    }
    return frame;
}

QRegion DamageTracker::merged(const std::vector<QRect>& rects, QRect window) {
    QRect box;
    for (const QRect& r : rects) box |= r;
    box &= window;
    // Twelve moved views give 24 rectangles and stay separate; thirteen give 26 and become one
    // box.
    if (rects.size() > kMaxRects) return box;
    QRegion region;
    for (const QRect& r : rects) region += r & window;
    return region;
}

}  // namespace ui
