#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Geometry.h"

class QPainter;
class QSvgRenderer;

namespace ui {

// A raster picture or a vector drawing. Symbols are templates: drawn in the tint colour.
class Image {
public:
    enum class RenderingMode { automatic, alwaysOriginal, alwaysTemplate };

    // An image of the application's resources ("images/NAME.png", ".jpg" or ".svg"); null when missing.
    // A drawing's fills and strokes written (#RRGGBB) in the light value of a system grey
    // (systemGray2 to systemGray6) take that grey's value for the appearance it is drawn in.
    static std::shared_ptr<Image> named(const std::string& name);
    // One of our symbol drawings ("symbols/NAME.svg") sized for a point size; null when missing.
    static std::shared_ptr<Image> systemNamed(const std::string& name, double pointSize = 17, int weight = Font::regular);
    // A decoded picture; `scale` pixels per point.
    static std::shared_ptr<Image> fromQImage(QImage image, double scale = 1);
    // Decodes image file bytes; null when they are not an image.
    static std::shared_ptr<Image> fromData(const QByteArray& bytes, double scale = 1);
    ~Image();

    Size size() const { return size_; }
    bool isTemplate() const;
    std::shared_ptr<Image> withRenderingMode(RenderingMode mode) const;
    // Draws into the target rectangle, stretched to it; templates take `tint`.
    void draw(QPainter& painter, Rect target, const Color& tint) const;
    // The picture at `scale` pixels per point.
    QImage toQImage(double scale = 1) const;

private:
    Image() = default;
    QImage raster_;
    std::shared_ptr<QSvgRenderer> vector_;
    // The drawing recoloured for dark, when it uses a system grey; null otherwise.
    std::shared_ptr<QSvgRenderer> darkVector_;
    // The drawing for the appearance it is drawn in now.
    QSvgRenderer& drawing() const;
    Appearance drawnAppearance() const;
    Size size_;
    bool symbol_ = false;
    RenderingMode mode_ = RenderingMode::automatic;
    // The picture at a size in pixels, in the tint (invalid: in its own colours); the few
    // sizes drawn last are kept.
    const QImage& prepared(QSize size, const QColor& tint) const;
    struct Prepared {
        QSize size;
        QColor tint;
        Appearance appearance;
        QImage pixels;
    };
    static constexpr std::size_t kPreparedSizes = 4;
    mutable std::vector<Prepared> prepared_;
};

// The painter's device pixels per point.
double devicePixelRatio(const QPainter& painter);

// Paints in whole device pixels while it lives: unscaled copies of prepared pixels and solid
// fills, under the painter's clip and opacity; the painter's transform comes back afterwards.
class DevicePixels {
public:
    explicit DevicePixels(QPainter& painter);
    ~DevicePixels();
    DevicePixels(const DevicePixels&) = delete;
    DevicePixels& operator=(const DevicePixels&) = delete;

    // Copies `pixels` (one pixel per device pixel) with its top-left corner at `at`, leaving out
    // what falls inside `except`.
    void draw(const QImage& pixels, QPoint at, const QRegion& except = {});
    void fill(QRect area, const QColor& color);

private:
    QPainter& painter_;
    QTransform saved_;
    bool smooth_;
};

}  // namespace ui
