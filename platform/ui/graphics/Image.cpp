/*
 * Loads pictures and SVG drawings from resources or bytes and paints them, tinted when they act as
 * templates. The factories fill either a raster or a vector renderer and fix the size in points;
 * draw then picks a path by the painter's transform. When the painter is only translated, prepared
 * renders the picture once at its exact device size and DevicePixels copies it without resampling.
 * Otherwise the painter scales a prepared template, the drawing or the raster itself. The prepared
 * pixels live in a small most-recent-first cache keyed by size, tint and appearance.
 */
#include "platform/ui/graphics/Image.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace ui {

double devicePixelRatio(const QPainter& painter) {
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

// The old transform and hint are read in the initialiser list, before the body replaces them, so
// the destructor can put them back.
DevicePixels::DevicePixels(QPainter& painter)
    : painter_(painter), saved_(painter.worldTransform()), smooth_(painter.testRenderHint(QPainter::SmoothPixmapTransform)) {
    // With smooth transformation on, the raster engine blends even an unscaled copy through its
    // span fillers and thread pool instead of its direct blend, at several times the cost.
    if (smooth_) painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Qt multiplies by the device's ratio after the world transform, so the inverse scale makes
    // one unit one device pixel: at ratio 2, 0.5 × 2 = 1. It replaces the current transform, so
    // callers map their positions first.
    const double dpr = devicePixelRatio(painter);
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
}

DevicePixels::~DevicePixels() {
    painter_.setWorldTransform(saved_);
    if (smooth_) painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// The excluded region is in device pixels, like the position. What remains is split into
// rectangles, each shifted by -at to find its source: with the picture at (10, 20), a part at (15,
// 20) copies from (5, 0).
void DevicePixels::draw(const QImage& pixels, QPoint at, const QRegion& except) {
    const QRect whole(at, pixels.size());
    if (except.isEmpty() || !except.intersects(whole)) {
        painter_.drawImage(at, pixels);
        return;
    }
    for (const QRect& part : QRegion(whole) - except) painter_.drawImage(part.topLeft(), pixels, part.translated(-at));
}

void DevicePixels::fill(QRect area, const QColor& color) { painter_.fillRect(area, color); }

namespace {

// The same drawing with the system greys it uses in their dark values, or null when it uses
// none: placeholder artwork drawn in them then follows the appearance as a view's greys do.
std::shared_ptr<QSvgRenderer> darkDrawing(const QByteArray& source) {
    QString text = QString::fromUtf8(source);
    bool changed = false;
    for (const Color& grey : {Color::systemGray2(), Color::systemGray3(), Color::systemGray4(), Color::systemGray5(),
                              Color::systemGray6()}) {
        // QColor::name() gives lower-case #rrggbb, so the search and the replacement ignore case
        // to match drawings written in upper case.
        const QString light = grey.resolved(Appearance::light).name();
        if (!text.contains(light, Qt::CaseInsensitive)) continue;
        text.replace(light, grey.resolved(Appearance::dark).name(), Qt::CaseInsensitive);
        changed = true;
    }
    if (!changed) return nullptr;
    auto dark = std::make_shared<QSvgRenderer>(text.toUtf8());
    return dark->isValid() ? dark : nullptr;
}

}  // namespace

Image::~Image() = default;

// Raster files win over a drawing of the same name, in the order listed, and count one pixel per
// point. A drawing takes its size in points from its view box.
std::shared_ptr<Image> Image::named(const std::string& name) {
    const QString base = QStringLiteral(":/keepsake/images/") + QString::fromStdString(name);
    for (const char* ext : {".png", ".jpg", ".jpeg"}) {
        QImage image(base + QLatin1String(ext));
        if (!image.isNull()) return fromQImage(std::move(image), 1);
    }
    QFile file(base + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    // The bytes are kept because they are parsed twice: once as written, and once as text with the
    // greys replaced.
    const QByteArray source = file.readAll();
    auto svg = std::make_shared<QSvgRenderer>(source);
    if (!svg->isValid()) return nullptr;
    auto image = std::shared_ptr<Image>(new Image());
    image->vector_ = std::move(svg);
    image->darkVector_ = darkDrawing(source);
    image->size_ = {image->vector_->viewBoxF().width(), image->vector_->viewBoxF().height()};
    return image;
}

// Needs a vector image. The dark renderer is dereferenced only when drawnAppearance reports dark,
// which requires it to exist.
QSvgRenderer& Image::drawing() const {
    return drawnAppearance() == Appearance::dark ? *darkVector_ : *vector_;
}

// A picture with no dark variant reports light, so an appearance change does not make prepared
// render the same pixels again.
Appearance Image::drawnAppearance() const { return darkVector_ ? Color::appearance() : Appearance::light; }

std::shared_ptr<Image> Image::systemNamed(const std::string& name, double pointSize, int weight) {
    auto svg = std::make_shared<QSvgRenderer>(QStringLiteral(":/keepsake/symbols/") + QString::fromStdString(name) +
                                              QStringLiteral(".svg"));
    if (!svg->isValid()) return nullptr;
    auto image = std::shared_ptr<Image>(new Image());
    const QRectF box = svg->viewBoxF();
    // A symbol is about one and a fifth of its point size tall; heavier weights are no larger.
    (void)weight;
    const double height = std::round(pointSize * 1.2);
    // The width follows the view box's proportions: at 17 points the height is round(20.4) = 20,
    // and a 30 by 24 box gives a width of 25.
    image->size_ = {std::round(height * box.width() / box.height()), height};
    image->vector_ = std::move(svg);
    image->symbol_ = true;
    return image;
}

std::shared_ptr<Image> Image::fromQImage(QImage picture, double scale) {
    if (picture.isNull()) return nullptr;
    auto image = std::shared_ptr<Image>(new Image());
    // The size is read before the picture is moved away; 200 pixels at scale 2 make 100 points.
    image->size_ = {picture.width() / scale, picture.height() / scale};
    image->raster_ = std::move(picture);
    return image;
}

std::shared_ptr<Image> Image::fromData(const QByteArray& bytes, double scale) {
    QImage picture;
    if (!picture.loadFromData(bytes)) return nullptr;
    return fromQImage(std::move(picture), scale);
}

// In automatic mode only symbols are templates; alwaysOriginal keeps even a symbol in its own
// colours.
bool Image::isTemplate() const {
    return mode_ == RenderingMode::alwaysTemplate || (mode_ == RenderingMode::automatic && symbol_);
}

// The renderers are shared with the copy, but its cache of prepared pixels starts empty.
std::shared_ptr<Image> Image::withRenderingMode(RenderingMode mode) const {
    auto copy = std::shared_ptr<Image>(new Image());
    copy->raster_ = raster_;
    copy->vector_ = vector_;
    copy->darkVector_ = darkVector_;
    copy->size_ = size_;
    copy->symbol_ = symbol_;
    copy->mode_ = mode;
    return copy;
}

void Image::draw(QPainter& painter, Rect target, const Color& tint) const {
    const QRectF rect(target.x, target.y, target.width, target.height);
    const QTransform& t = painter.worldTransform();
    const double dpr = devicePixelRatio(painter);
    // An invalid colour tells prepared to keep the picture's own colours.
    const QColor color = isTemplate() ? tint.resolved() : QColor();
    if (t.type() <= QTransform::TxTranslate) {
        // Moved only: the picture prepared at the target's size in device pixels, copied to a
        // whole pixel, instead of resampling (or re-rendering a drawing) every frame.
        const QPointF origin = t.map(rect.topLeft()) * dpr;
        const QPoint at(static_cast<int>(std::lround(origin.x())), static_cast<int>(std::lround(origin.y())));
        // Both edges are rounded and then subtracted, so pictures sharing an edge meet without a
        // gap. A left edge at 10.4 with width 20.3 spans 10 to 31, 21 pixels, where rounding the
        // width alone would give 20.
        const QSize size(static_cast<int>(std::lround(origin.x() + rect.width() * dpr)) - at.x(),
                         static_cast<int>(std::lround(origin.y() + rect.height() * dpr)) - at.y());
        // A target that rounds to no pixels draws nothing.
        if (size.isEmpty()) return;
        DevicePixels(painter).draw(prepared(size, color), at);
        return;
    }
    if (isTemplate()) {
        // The length of the transformed x unit vector is the zoom whatever the rotation; a
        // 20-point target at zoom 2 and ratio 2 is prepared 80 pixels wide.
        const double scale = std::hypot(t.m11(), t.m12()) * dpr;
        const QSize size(std::max(1, int(std::ceil(target.width * scale))), std::max(1, int(std::ceil(target.height * scale))));
        painter.drawImage(rect, prepared(size, color));
    } else if (vector_) {
        drawing().render(&painter, rect);
    } else {
        painter.drawImage(rect, raster_);
    }
}

// The returned reference points into the cache and holds only until the next call, which may
// reorder or evict entries.
const QImage& Image::prepared(QSize size, const QColor& tint) const {
    const Appearance appearance = drawnAppearance();
    for (auto it = prepared_.begin(); it != prepared_.end(); ++it) {
        if (it->size == size && it->tint == tint && it->appearance == appearance) {
            // Moves the hit to the front and shifts the ones before it back by one, so the last
            // entry stays the least recently used.
            std::rotate(prepared_.begin(), it, it + 1);
            return prepared_.front().pixels;
        }
    }
    QImage pixels;
    if (!vector_ && !tint.isValid()) {
        pixels = raster_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Opaque RGB32 stays as it is and other formats become premultiplied; the raster engine
        // draws both without converting them on each copy.
        if (pixels.format() != QImage::Format_RGB32) pixels.convertTo(QImage::Format_ARGB32_Premultiplied);
    } else {
        pixels = QImage(size, QImage::Format_ARGB32_Premultiplied);
        pixels.fill(Qt::transparent);
        QPainter p(&pixels);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        if (vector_) {
            drawing().render(&p, QRectF(0, 0, size.width(), size.height()));
        } else {
            p.drawImage(QRectF(0, 0, size.width(), size.height()), raster_);
        }
        // A template keeps only the drawing's coverage, filled with the tint.
        if (tint.isValid()) {
            // SourceIn multiplies the tint by the alpha already painted, so the picture's own
            // colours vanish and its soft edges stay.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(pixels.rect(), tint);
        }
    }
    if (prepared_.size() == kPreparedSizes) prepared_.pop_back();
    prepared_.insert(prepared_.begin(), {size, tint, appearance, std::move(pixels)});
    return prepared_.front().pixels;
}

QImage Image::toQImage(double scale) const {
    if (!vector_) return raster_;
    // At least one pixel each way, so the painter has an image to work on.
    QImage out(QSize(std::max(1, int(std::ceil(size_.width * scale))), std::max(1, int(std::ceil(size_.height * scale)))),
               QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // The target is given in pixels: the new image has ratio 1 and the painter no transform, so
    // this takes the prepared path. Templates come out in the label colour.
    draw(p, {0, 0, out.width() * 1.0, out.height() * 1.0}, Color::label());
    return out;
}

}  // namespace ui
