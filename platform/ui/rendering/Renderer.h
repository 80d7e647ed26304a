#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <list>
#include <map>
#include <optional>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/ui/graphics/Geometry.h"

class QPainter;

namespace ui {

class View;
class Layer;

// Paints a laid-out view tree with QPainter: shadows, rounded backgrounds, clipping, content,
// subviews, sublayers and borders, with what running animations show now.
class Renderer {
public:
    // Paints into a painter whose device carries the device-pixel ratio.
    void render(View& root, QPainter& painter);
    // Paints only `region` (points) over what the device holds: clipped to it, and leaving out
    // the views whose painting does not reach it.
    void render(View& root, QPainter& painter, const QRegion& region);
    // Paints the tree into a new image of `size` points at `dpr` pixels per point.
    QImage renderToImage(View& root, Size size, double dpr);

    // The outline of a view's layer: its bounds with the masked corners rounded.
    static QPainterPath shape(Rect bounds, double radius, unsigned corners);
    // How many prepared shapes (shadows and rounded fills) are kept.
    std::size_t cachedShapes() const { return shadows.size(); }

private:
    // `occluded`: device pixels that views painted later fill completely.
    void paint(View& view, QPainter& painter, double now, const QRegion& occluded);
    // Shadow, background, content, subviews, sublayers and border, in the view's coordinates.
    void paintContents(View& view, QPainter& painter, double now, const QRegion& occluded);
    // A translucent view with more than one layer of drawing is drawn whole, then blended.
    void paintGroup(View& view, QPainter& painter, double now, double opacity);
    void paintSublayer(Layer& layer, QPainter& painter, double now);
    // `covered`: device pixels that opaque backgrounds will paint over.
    void paintShadow(View& view, QPainter& painter, Rect bounds, const QRegion& covered);
    void paintBorder(View& view, QPainter& painter, Rect bounds);
    // `solid`: what solidArea() gives; `covered`: device pixels that opaque subviews paint over.
    void fillBackground(View& view, QPainter& painter, Rect bounds, const QColor& color, QRect solid,
                        const QRegion& covered);
    // Whether a fill in an opaque colour leaves exactly that colour: full opacity, source-over, moved only.
    static bool paintsSolid(const QPainter& painter);
    // The device pixels that an opaque background drawn under `t` covers completely (empty when
    // it is not opaque or not drawn as a copy).
    static QRect solidArea(const Layer& layer, const QTransform& t, double dpr, Rect bounds, const QColor& color);
    // For each subview, the device pixels that it will fill completely (often none).
    static std::vector<QRect> solidSubviews(const std::vector<std::shared_ptr<View>>& subviews, const QPainter& painter);
    // Where a point falls under `t`, as a whole device pixel.
    static QPoint devicePoint(const QTransform& t, double dpr, QPointF p);
    // Copies a prepared image to `target` (points), leaving out the device pixels in `except`.
    static void drawPrepared(QPainter& painter, const QImage& image, QRectF target, const QRegion& except = {});

    // A shape (blurred for a shadow) in its colour, keyed by everything that changes its pixels.
    using ShadowKey = std::tuple<long, long, long, unsigned, long, long, unsigned>;
    // A filled shape, the ring of a border (`ring` wide) or, blurred, a shadow.
    const QImage& preparedShape(const ShadowKey& key, Rect bounds, double radius, unsigned corners, double blur,
                                double dpr, unsigned argb, double ring = 0);
    std::map<ShadowKey, std::pair<QImage, std::list<ShadowKey>::iterator>> shadows;
    // While a region is painted: the region, in the painter's points.
    std::optional<QRegion> region_;
    std::list<ShadowKey> recent;
    qsizetype cachedBytes = 0;
};

}  // namespace ui
