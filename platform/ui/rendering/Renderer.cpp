/*
 * Paints a view tree through a QPainter from back to front, with all animations read at one time.
 * paint checks visibility and the region, then sends a view straight to paintContents or, when it
 * is translucent and made of several parts, through an offscreen image in paintGroup;
 * paintContents recurses into the subviews. Work is saved in two ways: shadows, rounded fills and
 * borders come from a cache of prepared images, and pixels known to be covered by opaque fills are
 * left out. The cache and region_ are state that the methods share.
 */
#include "platform/ui/rendering/Renderer.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/rendering/PaintGeometry.h"
#include "platform/ui/view/Layer.h"
#include "platform/ui/view/View.h"

namespace ui {
namespace {
// Pixels of prepared shapes kept for reuse (shadows and rounded fills), about 64 MB.
constexpr qsizetype kShapeCacheBytes = 64 << 20;

// Cache keys hold lengths in eighths, so nearly equal sizes share an image: 44.5 and 44.51 both
// become 356.
long quantize(double v) { return std::lround(v * 8); }

// Three box blurs in each direction approximate a Gaussian of the given sigma (in pixels).
void blurAlpha(QImage& mask, double sigma) {
    if (sigma < 0.3) return;
    // The radius makes three boxes together about as wide as the Gaussian. For sigma 4, (sqrt(65)
    // - 1) / 2 is 3.53, which rounds to a radius of 4 and a span of 9 samples. The lower bound of
    // 1 keeps a small sigma from turning into no blur at all.
    const int radius = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    const int w = mask.width(), h = mask.height();
    const qsizetype stride = mask.bytesPerLine();
    uchar* bits = mask.bits();
    std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
    const int span = 2 * radius + 1;
    // One pass over `n` samples `step` bytes apart, starting at `first`.
    auto pass = [&](uchar* first, int n, qsizetype step) {
        // The samples are copied out first because the pass writes its results over its own input.
        for (int i = 0; i < n; ++i) line[static_cast<std::size_t>(i)] = first[i * step];
        int sum = 0;
        // The sum starts one sample short of the first window; the loop below adds the sample
        // entering on the right and drops the one leaving on the left, so the cost does not depend
        // on the radius. Samples beyond either end count as 0 while the divisor stays at span,
        // which is why the mask needs a margin around the shape to fade into.
        for (int i = 0; i < radius && i < n; ++i) sum += line[static_cast<std::size_t>(i)];
        for (int i = 0; i < n; ++i) {
            const int add = i + radius, drop = i - radius - 1;
            if (add < n) sum += line[static_cast<std::size_t>(add)];
            if (drop >= 0) sum -= line[static_cast<std::size_t>(drop)];
            first[i * step] = static_cast<uchar>(sum / span);
        }
    };
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < h; ++y) pass(bits + y * stride, w, 1);
        for (int x = 0; x < w; ++x) pass(bits + x, h, stride);
    }
}
// Colours resolve at `level` while this lives, as they did before it once it goes.
class LevelScope {
public:
    // The outer level is saved even when none is given, so a view without its own level inherits
    // the current one and the destructor has nothing special to handle.
    explicit LevelScope(std::optional<InterfaceLevel> level) : outer(Color::interfaceLevel()) {
        if (level) Color::setInterfaceLevel(*level);
    }
    ~LevelScope() { Color::setInterfaceLevel(outer); }
    LevelScope(const LevelScope&) = delete;
    LevelScope& operator=(const LevelScope&) = delete;

private:
    InterfaceLevel outer;
};
}  // namespace

QPainterPath Renderer::shape(Rect b, double radius, unsigned corners) {
    QPainterPath path;
    // The radius stops at half the shorter side, so opposite corners cannot overlap: 100 by 40
    // with radius 30 is drawn with 20.
    const double r = std::clamp(radius, 0.0, std::min(b.width, b.height) / 2);
    if (r <= 0 || corners == 0) {
        path.addRect(QRectF(b.x, b.y, b.width, b.height));
        return path;
    }
    if (corners == kAllCorners) {
        path.addRoundedRect(QRectF(b.x, b.y, b.width, b.height), r, r);
        return path;
    }
    auto rr = [&](unsigned c) { return (corners & c) ? r : 0.0; };
    // The outline runs clockwise from the top left. A corner missing from the mask has radius 0,
    // so its two edges meet in a point and its arc is skipped. Qt measures angles counterclockwise
    // from three o'clock, hence the sweeps of -90: the top right arc starts at 90, the top of its
    // circle, and ends at 0, its right side.
    const double tl = rr(kMinXMinYCorner), tr = rr(kMaxXMinYCorner), bl = rr(kMinXMaxYCorner), br = rr(kMaxXMaxYCorner);
    path.moveTo(b.x + tl, b.y);
    path.lineTo(b.maxX() - tr, b.y);
    if (tr > 0) path.arcTo(QRectF(b.maxX() - 2 * tr, b.y, 2 * tr, 2 * tr), 90, -90);
    path.lineTo(b.maxX(), b.maxY() - br);
    if (br > 0) path.arcTo(QRectF(b.maxX() - 2 * br, b.maxY() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(b.x + bl, b.maxY());
    if (bl > 0) path.arcTo(QRectF(b.x, b.maxY() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(b.x, b.y + tl);
    if (tl > 0) path.arcTo(QRectF(b.x, b.y, 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

void Renderer::render(View& root, QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const LevelScope level(root.effectiveInterfaceLevel());
    // The clock is read once and handed down, so animations in different views are painted for the
    // same instant. Nothing covers the root, hence the empty region.
    paint(root, painter, core::Clock::now(), {});
}

void Renderer::render(View& root, QPainter& painter, const QRegion& region) {
    if (region.isEmpty()) return;
    painter.save();
    // The clip and region_ do different jobs: the clip keeps views that straddle the edge from
    // painting outside the region, while region_ lets paint skip whole subtrees that do not reach
    // it. region_ is reset afterwards so that a later full render skips nothing.
    painter.setClipRegion(region, Qt::IntersectClip);
    region_ = region;
    render(root, painter);
    region_.reset();
    painter.restore();
}

QImage Renderer::renderToImage(View& root, Size size, double dpr) {
    // Sizes round up so that a fractional last row or column still has pixels: 10.3 points at a
    // ratio of 1.5 are 15.45 pixels and become 16.
    QImage image(QSize(static_cast<int>(std::ceil(size.width * dpr)), static_cast<int>(std::ceil(size.height * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    render(root, painter);
    return image;
}

// Returns the image for the key, drawing it on a miss. Whatever affects the pixels must be in the
// key, because a hit looks at no other argument. `recent` lists the keys from newest to oldest and
// an entry keeps its place in that list, so a hit moves to the front without a search. The
// reference is good until the entry is dropped, which a later call can do, so use it before
// preparing another shape.
const QImage& Renderer::preparedShape(const ShadowKey& key, Rect b, double radius, unsigned corners, double blur,
                                      double dpr, unsigned argb, double ring) {
    if (auto it = shadows.find(key); it != shadows.end()) {
        recent.splice(recent.begin(), recent, it->second.second);
        return it->second.first;
    }
    const double sigma = blur / 2;
    // The margin leaves room for the blur, and callers must shift the image by the same amount. A
    // blur of 8 gives sigma 4 and a margin of 13 points; without blur it is 1, which is where the
    // offsets of 1 in the fill and border code come from.
    const double pad = std::ceil(3 * sigma) + 1;
    const QSize pixels(static_cast<int>(std::ceil((b.width + 2 * pad) * dpr)),
                       static_cast<int>(std::ceil((b.height + 2 * pad) * dpr)));
    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        if (ring > 0) {
            // A stroke lies half on either side of its path, so moving the path in by half the
            // width keeps the ring within the bounds.
            const Rect inner = Rect{pad, pad, b.width, b.height}.insetBy(ring / 2, ring / 2);
            p.strokePath(shape(inner, std::max(0.0, radius - ring / 2), corners), QPen(Qt::black, ring));
        } else {
            p.fillPath(shape({pad, pad, b.width, b.height}, radius, corners), Qt::black);
        }
    }
    blurAlpha(mask, sigma * dpr);
    QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
    const QColor color = QColor::fromRgba(argb);
    const int cr = color.red(), cg = color.green(), cb = color.blue(), ca = color.alpha();
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar* src = mask.constScanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // The mask supplies the coverage, and the colour is multiplied by the resulting alpha
            // as the premultiplied format requires. Coverage 128 with colour alpha 128 gives 64,
            // and a red of 200 is then stored as 50.
            const int a = src[x] * ca / 255;
            dst[x] = qRgba(cr * a / 255, cg * a / 255, cb * a / 255, a);
        }
    }
    cachedBytes += tinted.sizeInBytes();
    // The oldest images go first. The new one is already counted but not yet listed, so it cannot
    // be evicted here; an image larger than the whole limit empties the cache and is still stored.
    while (cachedBytes > kShapeCacheBytes && !recent.empty()) {
        auto old = shadows.find(recent.back());
        cachedBytes -= old->second.first.sizeInBytes();
        shadows.erase(old);
        recent.pop_back();
    }
    recent.push_front(key);
    auto& entry = shadows[key];
    entry = {std::move(tinted), recent.begin()};
    return entry.first;
}

QPoint Renderer::devicePoint(const QTransform& t, double dpr, QPointF p) {
    const QPointF mapped = t.map(p);
    return {static_cast<int>(std::lround(mapped.x() * dpr)), static_cast<int>(std::lround(mapped.y() * dpr))};
}

void Renderer::drawPrepared(QPainter& painter, const QImage& image, QRectF target, const QRegion& except) {
    // Scaled or rotated images have to be resampled. This path draws the whole image and ignores
    // `except`, which costs time but not correctness, since those pixels are painted over later.
    if (painter.worldTransform().type() > QTransform::TxTranslate) {
        painter.drawImage(target, image);
        return;
    }
    // Moved only: copy the pixels at a whole-pixel position instead of resampling them.
    const QPoint at = devicePoint(painter.worldTransform(), devicePixelRatio(painter), target.topLeft());
    DevicePixels(painter).draw(image, at, except);
}

// Tells whether an opaque colour painted now would fully replace the pixels under it. Leaving out
// covered pixels depends on this: with any translucency or another blend mode, what lies below
// would still show.
bool Renderer::paintsSolid(const QPainter& painter) {
    return painter.opacity() >= 1 && painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
           painter.worldTransform().type() <= QTransform::TxTranslate;
}

QRect Renderer::solidArea(const Layer& layer, const QTransform& t, double dpr, Rect b, const QColor& color) {
    if (color.alpha() < 255 || t.type() > QTransform::TxTranslate) return {};
    // Whole device pixels at least one pixel inside the edges, so no antialiased edge is among them.
    auto inside = [](double left, double top, double right, double bottom) {
        // QRect's corner points are both inclusive, so the right side needs one more step than the
        // left. Edges at 10.5 and 50.5 fully cover pixels 11 to 49; sparing one at each end leaves
        // 12 to 48.
        const QRect r(QPoint(static_cast<int>(std::ceil(left)) + 1, static_cast<int>(std::ceil(top)) + 1),
                      QPoint(static_cast<int>(std::floor(right)) - 2, static_cast<int>(std::floor(bottom)) - 2));
        return r.isEmpty() ? QRect() : r;
    };
    if (layer.cornerRadius() <= 0) {
        const QRectF d = t.mapRect(QRectF(b.x, b.y, b.width, b.height));
        return inside(d.left() * dpr, d.top() * dpr, d.right() * dpr, d.bottom() * dpr);
    }
    // The larger straight band of the rounded shape, in the prepared fill as fillBackground places it.
    const double r = std::min(layer.cornerRadius(), std::min(b.width, b.height) / 2);
    // The band reaches across the shape between the rounded corners, either over the full height
    // or over the full width, whichever is larger. At 200 by 50 with radius 10 the first has an
    // area of 180 * 50 = 9000 and the second 200 * 30 = 6000, so the full-height band is taken.
    const bool tall = (b.width - 2 * r) * b.height >= b.width * (b.height - 2 * r);
    const Rect band = tall ? Rect{r, 0, b.width - 2 * r, b.height} : Rect{0, r, b.width, b.height - 2 * r};
    const QPoint at = devicePoint(t, dpr, QPointF(b.x - 1, b.y - 1));
    return inside(at.x() + (1 + band.x) * dpr, at.y() + (1 + band.y) * dpr, at.x() + (1 + band.maxX()) * dpr,
                  at.y() + (1 + band.maxY()) * dpr);
}

// The result has one entry per subview in the same order, empty where full cover cannot be
// promised. Missing a solid view merely costs time, whereas claiming too much would leave a hole,
// so doubtful cases stay empty. The caller must have checked paintsSolid first.
std::vector<QRect> Renderer::solidSubviews(const std::vector<std::shared_ptr<View>>& subviews, const QPainter& painter) {
    std::vector<QRect> areas(subviews.size());
    const double dpr = devicePixelRatio(painter);
    for (std::size_t i = 0; i < subviews.size(); ++i) {
        View& sub = *subviews[i];
        // Only what paint() is sure to fill with an opaque colour, moved and nothing else.
        if (sub.isHidden() || sub.presentationAlpha() < 1 || sub.layer().hasAnimations() ||
            !sub.presentationTransform().isIdentity()) {
            continue;
        }
        const auto background = sub.presentationBackgroundColor();
        if (!background) continue;
        // The same steps as paint(), so the same rounding.
        const Rect b = sub.presentationBounds();
        const QTransform t = PaintGeometry::placement(sub, AnimatedValues{}) * painter.worldTransform();
        // One pixel further in, so that no rounding can leave a pixel that nobody paints.
        const QColor color = background->resolved(Color::appearance(), sub.interfaceLevel().value_or(Color::interfaceLevel()));
        const QRect solid = solidArea(sub.layer(), t, dpr, b, color);
        if (!solid.isEmpty()) areas[i] = solid.adjusted(1, 1, -1, -1);
    }
    return areas;
}

void Renderer::fillBackground(View& view, QPainter& painter, Rect b, const QColor& color, QRect solid,
                              const QRegion& covered) {
    const Layer& layer = view.layer();
    const QTransform& t = painter.worldTransform();
    const double dpr = devicePixelRatio(painter);
    // Square corners need no prepared image, and a rounded shape that is scaled or rotated is
    // filled as a path, because the pixel copy below works for moves alone.
    if (layer.cornerRadius() <= 0 || t.type() > QTransform::TxTranslate) {
        if (layer.cornerRadius() > 0) {
            painter.fillPath(shape(b, layer.cornerRadius(), layer.maskedCorners()), color);
            return;
        }
        const QRectF m = t.mapRect(QRectF(b.x, b.y, b.width, b.height));
        const QRectF area(m.x() * dpr, m.y() * dpr, m.width() * dpr, m.height() * dpr);
        const QRect pixels = area.toRect();
        // Splitting the fill works just when the edges fall on whole pixels; otherwise the painter
        // has to antialias them. At a ratio of 2, an edge at 0.5 is pixel 1 and qualifies, while
        // one at 0.25 is pixel 0.5 and does not.
        if (covered.isEmpty() || t.type() > QTransform::TxTranslate || QRectF(pixels) != area) {
            painter.fillRect(QRectF(b.x, b.y, b.width, b.height), color);
            return;
        }
        // On whole pixels: fill only what the opaque subviews leave uncovered.
        DevicePixels device(painter);
        for (const QRect& r : QRegion(pixels) - covered) device.fill(r, color);
        return;
    }
    // Rounded fills are drawn once per shape and colour, then copied: rasterising the curves
    // every frame costs more than the copy. The solid middle is a plain fill, cheaper still.
    const ShadowKey key{quantize(b.width), quantize(b.height), quantize(layer.cornerRadius()), layer.maskedCorners(),
                        -1, quantize(dpr), color.rgba()};
    const QImage& image = preparedShape(key, {0, 0, b.width, b.height}, layer.cornerRadius(), layer.maskedCorners(), 0,
                                        dpr, color.rgba());
    const QPoint at = devicePoint(t, dpr, QPointF(b.x - 1, b.y - 1));
    DevicePixels device(painter);
    // The image supplies the corners and edges around `solid`, and the plain fill supplies the
    // rest. Both use the same device point that solidArea starts from, so the two pieces meet
    // without a gap.
    device.draw(image, at, solid);
    if (solid.isEmpty()) return;
    if (covered.isEmpty()) {
        device.fill(solid, color);
        return;
    }
    for (const QRect& r : QRegion(solid) - covered) device.fill(r, color);
}

// Needs a border colour, which paintContents checks beforehand.
void Renderer::paintBorder(View& view, QPainter& painter, Rect b) {
    const Layer& layer = view.layer();
    const double w = layer.borderWidth();
    const QColor color = layer.borderColor()->resolved();
    if (painter.worldTransform().type() > QTransform::TxTranslate) {
        // The path runs along the middle of the border, so its radius shrinks by half the width as
        // well: an outer radius of 10 with a border of 2 is stroked at 9.
        const QPainterPath inner = shape(b.insetBy(w / 2, w / 2), std::max(0.0, layer.cornerRadius() - w / 2), layer.maskedCorners());
        painter.strokePath(inner, QPen(color, w));
        return;
    }
    const double dpr = devicePixelRatio(painter);
    const ShadowKey key{quantize(b.width), quantize(b.height), quantize(layer.cornerRadius()), layer.maskedCorners(),
                        -2 - quantize(w), quantize(dpr), color.rgba()};
    const QImage& image = preparedShape(key, {0, 0, b.width, b.height}, layer.cornerRadius(), layer.maskedCorners(), 0,
                                        dpr, color.rgba(), w);
    drawPrepared(painter, image, QRectF(b.x - 1, b.y - 1, b.width + 2, b.height + 2));
}

// Needs a shadow colour, which paintContents checks beforehand. `covered` is in device pixels and
// names what will be painted over anyway.
void Renderer::paintShadow(View& view, QPainter& painter, Rect b, const QRegion& covered) {
    const Layer& layer = view.layer();
    QColor color = layer.shadowColor()->resolved();
    color.setAlphaF(std::clamp(static_cast<float>(color.alphaF() * layer.shadowOpacity()), 0.0f, 1.0f));
    if (color.alpha() == 0) return;
    const double dpr = devicePixelRatio(painter);
    const QTransform& t = painter.worldTransform();
    // The square root of the determinant is the average scale of the transform, so an enlarged
    // view gets a sharper shadow image: doubled in size on a ratio of 2, it is prepared at 4
    // pixels per point. Rotation leaves the determinant at 1. The lower bound keeps a view
    // collapsed to nothing from asking for an image at scale 0.
    const double scale = std::max(0.01, std::sqrt(std::fabs(t.determinant()))) * dpr;
    const ShadowKey key{quantize(b.width), quantize(b.height), quantize(layer.cornerRadius()), layer.maskedCorners(),
                        quantize(layer.shadowRadius()), quantize(scale), color.rgba()};
    const QImage& image = preparedShape(key, {0, 0, b.width, b.height}, layer.cornerRadius(), layer.maskedCorners(),
                                      layer.shadowRadius(), scale, color.rgba());
    // Has to equal the margin in preparedShape, or the shadow would be stretched or shifted
    // against its view.
    const double pad = std::ceil(3 * layer.shadowRadius() / 2) + 1;
    const Size offset = layer.shadowOffset();
    drawPrepared(painter, image,
                 QRectF(b.x - pad + offset.width, b.y - pad + offset.height, b.width + 2 * pad, b.height + 2 * pad),
                 covered);
}

void Renderer::paint(View& view, QPainter& painter, double now, const QRegion& occluded) {
    if (view.isHidden()) return;
    // Set before any colour is resolved and kept until the subtree is done, so that subviews
    // without a level of their own inherit this one.
    const LevelScope level(view.interfaceLevel());
    const AnimatedValues values = PaintGeometry::animatedValues(view, now);
    if (values.opacity <= PaintGeometry::kInvisible) return;
    const QTransform placement = PaintGeometry::placement(view, values);
    if (region_) {
        // The extent includes shadows and overflowing subviews, so a view whose own bounds miss
        // the region is still painted when something it holds reaches in.
        const Rect e = PaintGeometry::map(placement * painter.worldTransform(), PaintGeometry::extent(view, now));
        if (!region_->intersects(PaintGeometry::toPoints(e))) return;
    }

    Layer& layer = view.layer();
    painter.save();
    painter.setWorldTransform(placement, true);
    const double opacity = std::min(1.0, values.opacity);
    const bool layered = !view.subviews().empty() || !layer.sublayers().empty() ||
                         (layer.shadowOpacity() > 0 && layer.shadowColor()) || layer.borderWidth() > 0;
    // Parts that overlap must fade as one. Two black subviews on top of each other, each painted
    // at 0.5, would come out at 0.75 where they overlap; grouped, they stay at 0.5. A view without
    // such parts takes the cheaper way and passes its opacity to the painter.
    if (opacity < 0.999 && layered) {
        paintGroup(view, painter, now, opacity);
    } else {
        painter.setOpacity(painter.opacity() * opacity);
        paintContents(view, painter, now, occluded);
    }
    painter.restore();
}

// Paints the view at full opacity into an image of its own, then draws that image once with the
// group's opacity. The painter must already carry the view's placement.
void Renderer::paintGroup(View& view, QPainter& painter, double now, double opacity) {
    const double dpr = devicePixelRatio(painter);
    const Rect e = PaintGeometry::extent(view, now);
    QRectF area = painter.worldTransform().mapRect(QRectF(e.x, e.y, e.width, e.height));
    const QRectF deviceArea(0, 0, painter.device()->width() / dpr, painter.device()->height() / dpr);
    // Cutting to the device bounds the image's memory by the size of the target, however large the
    // view's extent is.
    area = area.intersected(deviceArea);
    if (area.isEmpty()) return;
    // Edges go outward to whole pixels, and the -1 makes the last one inclusive: 10.2 to 20.6 at a
    // ratio of 1 gives pixels 10 to 20, 11 in all.
    const QRect pixels(QPoint(static_cast<int>(std::floor(area.left() * dpr)), static_cast<int>(std::floor(area.top() * dpr))),
                       QPoint(static_cast<int>(std::ceil(area.right() * dpr)) - 1, static_cast<int>(std::ceil(area.bottom() * dpr)) - 1));
    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    // Taken from the rounded pixels rather than from `area`, so the image's pixel grid lines up
    // with the frame's and the result can be copied without resampling.
    const QPointF origin(pixels.left() / dpr, pixels.top() / dpr);
    {
        // The inner painter has to end with this block, before the image's ratio is changed and
        // the image is drawn.
        QPainter inner(&image);
        inner.setRenderHints(painter.renderHints());
        inner.setWorldTransform(painter.worldTransform() * QTransform::fromTranslate(-origin.x(), -origin.y()));
        // Another device: what covers pixels of the frame says nothing about this image's, and
        // the region to paint is in the frame's points.
        const auto region = std::exchange(region_, std::nullopt);
        paintContents(view, inner, now, {});
        region_ = region;
    }
    // From here the image is placed in device pixels, so it must no longer count as scaled.
    image.setDevicePixelRatio(1);
    const double outer = painter.opacity();
    painter.setOpacity(outer * opacity);
    DevicePixels(painter).draw(image, pixels.topLeft());
    painter.setOpacity(outer);
}

// The order sets what lies on top: shadow, background, the view's own drawing, subviews,
// sublayers, border. `occluded` holds the device pixels that later views will fill completely. The
// clip covers just the drawing, subviews and sublayers, so a clipping view keeps its shadow and
// its whole border.
void Renderer::paintContents(View& view, QPainter& painter, double now, const QRegion& occluded) {
    Layer& layer = view.layer();
    const Rect b = view.presentationBounds();
    const auto background = view.presentationBackgroundColor();
    const bool hasBackground = background && background->resolved().alpha() > 0;
    const bool hasBorder = layer.borderWidth() > 0 && layer.borderColor();
    auto path = [&] { return shape(b, layer.cornerRadius(), layer.maskedCorners()); };
    // A copy, so the indices into solidSubs and `later` stay valid and the subviews stay alive
    // even if drawing changes the tree.
    const std::vector<std::shared_ptr<View>> subviews = view.subviews();
    // Device pixels that opaque subviews fill completely: what is painted before them there is
    // painted over, so the background and the shadows of earlier subviews leave them out.
    const bool solidPainting = paintsSolid(painter);
    const std::vector<QRect> solidSubs = solidPainting ? solidSubviews(subviews, painter) : std::vector<QRect>();
    const QRect solid = solidPainting && hasBackground
                            ? solidArea(layer, painter.worldTransform(), devicePixelRatio(painter), b, background->resolved())
                            : QRect();
    // A view with neither background nor border has no shape to cast a shadow, so none is painted.
    if (layer.shadowOpacity() > 0 && layer.shadowColor() && (hasBackground || hasBorder)) {
        paintShadow(view, painter, b, occluded.isEmpty() ? QRegion(solid) : occluded + solid);
    }
    // later[i]: what the subviews after the i-th cover, with what covers this view.
    std::vector<QRegion> later(subviews.size() + 1, occluded);
    // Filled from the back, each entry adding one subview to the next entry. With three subviews,
    // later[3] is `occluded`, later[2] adds the third and later[1] the second as well. Subview i
    // is given later[i + 1], which leaves out its own area; otherwise it would be skipped as
    // covered by itself.
    for (std::size_t i = solidSubs.size(); i-- > 0;) {
        later[i] = solidSubs[i].isEmpty() ? later[i + 1] : later[i + 1] + solidSubs[i];
    }
    if (hasBackground) {
        QRegion covered;
        for (const QRect& r : solidSubs) {
            if (!r.isEmpty()) covered += r;
        }
        fillBackground(view, painter, b, background->resolved(), solid, covered);
    }

    const bool clips = layer.masksToBounds();
    if (clips) {
        painter.save();
        painter.setClipPath(path(), Qt::IntersectClip);
    }
    view.draw(painter);
    for (std::size_t i = 0; i < subviews.size(); ++i) paint(*subviews[i], painter, now, later[i + 1]);
    for (const auto& sub : layer.sublayers()) paintSublayer(*sub, painter, now);
    if (clips) painter.restore();

    // Painted after the clip is gone, so the border lies over the subviews and its outer edge is
    // not cut a second time.
    if (hasBorder) paintBorder(view, painter, b);
}

// Sublayers are not tested against the region, and their opacity multiplies into the painter's
// without a group, so overlapping translucent sublayers blend one by one. Content comes before
// nested sublayers, which inherit both placement and opacity until the restore.
void Renderer::paintSublayer(Layer& layer, QPainter& painter, double now) {
    AnimatedValues values;
    if (layer.hasAnimations()) values = layer.animatedValues(now, values);
    if (values.opacity <= PaintGeometry::kInvisible) return;
    painter.save();
    painter.setWorldTransform(PaintGeometry::placement(layer, values), true);
    painter.setOpacity(painter.opacity() * values.opacity);
    layer.drawContent(painter);
    for (const auto& sub : layer.sublayers()) paintSublayer(*sub, painter, now);
    painter.restore();
}

}  // namespace ui
