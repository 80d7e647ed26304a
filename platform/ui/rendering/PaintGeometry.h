#pragma once

#include <QRect>
#include <QTransform>

#include "platform/ui/animation/LayerAnimation.h"
#include "platform/ui/graphics/Geometry.h"

namespace ui {

class View;
class Layer;

// Where views paint: the renderer places them with these, and the window's damage tracking
// finds with the same steps what a change repaints.
class PaintGeometry {
public:
    // Below this opacity the renderer leaves a view or layer out.
    static constexpr double kInvisible = 0.001;

    // What the view's layer animations make of its opacity, rotation and scale at `now`.
    static AnimatedValues animatedValues(View& view, double now);
    // From the view's coordinates to its superview's, as painted with `values`.
    static QTransform placement(const View& view, const AnimatedValues& values);
    // From a sublayer's coordinates to its parent's, as painted with `values`.
    static QTransform placement(const Layer& layer, const AnimatedValues& values);
    // The box, in the view's coordinates, that the view and everything it holds paint into at
    // `now` (shadow, content, subviews unless clipped, sublayers); empty when nothing shows.
    static Rect extent(View& view, double now);
    // The view's extent in window points, whole points outward with a point to spare for
    // antialiased edges, cut by the clipping views above it; empty when nothing of it shows.
    static QRect windowExtent(View& view, double now);
    // The box around `rect` mapped through `t`.
    static Rect map(const QTransform& t, Rect rect);
    // Whole points around `rect`, with a point to spare for antialiased edges.
    static QRect toPoints(Rect rect);

private:
    // extent() of a view known to show.
    static Rect extentShown(View& view, double now);
    static Rect extent(Layer& layer, double now);
};

}  // namespace ui
