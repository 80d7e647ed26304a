#pragma once

#include <QRect>
#include <QRegion>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ui {

class View;
class ViewHost;

// What the next frame of a window repaints, in window points: what changed views painted
// before their change (taken at once) and paint after it (taken at the frame, after layout),
// what animated views painted in the last frame and paint in this one, or the whole window.
class DamageTracker {
public:
    // Takes what `view` paints now, and again what it paints at the next collect().
    void add(View& view);
    void addAll();

    struct Frame {
        QRegion region;
        // Whether anything in the tree moves with the clock, so that a next frame is due.
        bool animating = false;
    };
    // The damage of the frame painted now, inside `window`, for the tree shown by `host`.
    Frame collect(const ViewHost* host, QRect window);

private:
    // More rectangles than this merge into the box around them: a region of many rectangles
    // costs more to clip to than the pixels it spares.
    static constexpr std::size_t kMaxRects = 24;
    static QRegion merged(const std::vector<QRect>& rects, QRect window);

    std::vector<QRect> rects_;
    // Views changed since the last frame, by address; the weak handle tells a view that lives
    // from a new one at the address of a destroyed one.
    std::unordered_map<const View*, std::weak_ptr<View>> changed_;
    // What the animated views painted in the last frame.
    std::vector<QRect> animated_;
    bool all_ = false;
};

}  // namespace ui
