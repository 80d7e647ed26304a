/*
 * Works out where views and layers land once transforms and animations apply, and which boxes they
 * paint into. The extent methods recurse down the tree, map a child's box into its parent through
 * placement and unite the results; windowExtent takes that box and climbs the superviews, clipping
 * on the way. Anything at or below kInvisible opacity adds nothing, and one `now` is passed all
 * the way down, so the boxes belong to a single moment.
 */
#include "platform/ui/rendering/PaintGeometry.h"

#include <QRectF>
#include <algorithm>
#include <cmath>

#include "platform/ui/view/Layer.h"
#include "platform/ui/view/View.h"

namespace ui {
namespace {
constexpr double kRadiansToDegrees = 180.0 / M_PI;

Rect intersected(Rect a, Rect b) {
    const double l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    const double r = std::min(a.maxX(), b.maxX()), btm = std::min(a.maxY(), b.maxY());
    // Boxes that merely touch give the empty Rect too, which keeps zero and negative sizes out of
    // later unions.
    if (r <= l || btm <= t) return {};
    return {l, t, r - l, btm - t};
}

bool shows(const View& view, const AnimatedValues& values) {
    return !view.isHidden() && values.opacity > PaintGeometry::kInvisible;
}

AnimatedValues layerValues(Layer& layer, double now) {
    AnimatedValues values;
    if (layer.hasAnimations()) values = layer.animatedValues(now, values);
    return values;
}
}  // namespace

AnimatedValues PaintGeometry::animatedValues(View& view, double now) {
    AnimatedValues values;
    values.opacity = view.presentationAlpha();
    if (view.layer().hasAnimations()) values = view.layer().animatedValues(now, values);
    return values;
}

QTransform PaintGeometry::placement(const View& view, const AnimatedValues& values) {
    const Point center = view.presentationCenter();
    const Rect b = view.presentationBounds();
    const AffineTransform t = view.presentationTransform();
    // Qt applies the step added last first: a point is moved so that the middle of the bounds is
    // the origin, then scaled, rotated, put through the view's transform and moved to the center.
    // Scale and rotation therefore act around the middle. Bounds of 100 by 40 at the origin with
    // center (60, 30) and nothing else put their top left corner at (10, 10).
    QTransform m = QTransform::fromTranslate(center.x, center.y);
    if (!t.isIdentity()) m = QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty) * m;
    if (values.rotationZ != 0) m.rotate(values.rotationZ * kRadiansToDegrees);
    if (values.scaleX != 1 || values.scaleY != 1) m.scale(values.scaleX, values.scaleY);
    m.translate(-b.width / 2 - b.x, -b.height / 2 - b.y);
    return m;
}

QTransform PaintGeometry::placement(const Layer& layer, const AnimatedValues& values) {
    const Rect f = layer.frame();
    QTransform m = QTransform::fromTranslate(f.x + f.width / 2, f.y + f.height / 2);
    if (values.rotationZ != 0) m.rotate(values.rotationZ * kRadiansToDegrees);
    if (values.scaleX != 1 || values.scaleY != 1) m.scale(values.scaleX, values.scaleY);
    m.translate(-f.width / 2, -f.height / 2);
    return m;
}

Rect PaintGeometry::map(const QTransform& t, Rect r) {
    if (r.isEmpty()) return {};
    const QRectF m = t.mapRect(QRectF(r.x, r.y, r.width, r.height));
    return {m.x(), m.y(), m.width(), m.height()};
}

Rect PaintGeometry::extent(View& view, double now) {
    if (!shows(view, animatedValues(view, now))) return {};
    return extentShown(view, now);
}

Rect PaintGeometry::extentShown(View& view, double now) {
    const Layer& layer = view.layer();
    const Rect b = view.presentationBounds();
    Rect e = b.united(view.contentExtent());
    if (layer.shadowOpacity() > 0 && layer.shadowColor()) {
        // As far as the renderer's prepared shadow image reaches.
        const double pad = std::ceil(3 * layer.shadowRadius() / 2) + 1;
        e = e.united(b.insetBy(-pad, -pad).offsetBy(layer.shadowOffset().width, layer.shadowOffset().height));
    }
    Rect inner;
    for (const auto& sub : view.subviews()) {
        const AnimatedValues values = animatedValues(*sub, now);
        if (!shows(*sub, values)) continue;
        inner = inner.united(map(placement(*sub, values), extentShown(*sub, now)));
    }
    for (const auto& sub : view.layer().sublayers()) {
        const AnimatedValues values = layerValues(*sub, now);
        if (values.opacity <= kInvisible) continue;
        inner = inner.united(map(placement(*sub, values), extent(*sub, now)));
    }
    // The clip cuts what subviews and sublayers add, but not the shadow or the view's own content
    // extent, which are already in e.
    if (layer.masksToBounds()) inner = intersected(inner, b);
    return e.united(inner);
}

Rect PaintGeometry::extent(Layer& layer, double now) {
    Rect e = layer.contentExtent();
    for (const auto& sub : layer.sublayers()) {
        const AnimatedValues values = layerValues(*sub, now);
        if (values.opacity <= kInvisible) continue;
        e = e.united(map(placement(*sub, values), extent(*sub, now)));
    }
    return e;
}

QRect PaintGeometry::windowExtent(View& view, double now) {
    Rect r = extent(view, now);
    // The first turn takes r from the view's coordinates to its superview's, and further turns go
    // one level higher. A hidden or invisible ancestor empties the whole result.
    for (View* v = &view; v != nullptr && !r.isEmpty(); v = v->superview()) {
        const AnimatedValues values = animatedValues(*v, now);
        if (!shows(*v, values)) return {};
        r = map(placement(*v, values), r);
        if (View* parent = v->superview(); parent && parent->clipsToBounds()) {
            r = intersected(r, parent->presentationBounds());
        }
    }
    return toPoints(r);
}

QRect PaintGeometry::toPoints(Rect r) {
    if (r.isEmpty()) return {};
    // {10.2, 5, 20, 10} first grows to whole points, 10 to 31 across and 5 to 15 down, then by one
    // on each side: x 9, y 4, 23 wide, 12 high.
    return QRectF(r.x, r.y, r.width, r.height).toAlignedRect().adjusted(-1, -1, 1, 1);
}

}  // namespace ui
