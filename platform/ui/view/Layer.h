#pragma once

#include <QPainterPath>
#include <QPolygonF>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/animation/LayerAnimation.h"
#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Geometry.h"

class QPainter;

namespace ui {

class View;

// Corners for maskedCorners, as bits.
enum Corner : unsigned {
    kMinXMinYCorner = 1u << 0,  // top left
    kMaxXMinYCorner = 1u << 1,  // top right
    kMinXMaxYCorner = 1u << 2,  // bottom left
    kMaxXMaxYCorner = 1u << 3,  // bottom right
    kAllCorners = 0xF,
};

// The drawing attributes of a view (or a free-standing sublayer) and its running layer
// animations. A view's layer changes repaint the view's window.
class Layer {
public:
    Layer() = default;
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double value);
    unsigned maskedCorners() const { return maskedCorners_; }
    void setMaskedCorners(unsigned corners);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double value);
    std::optional<Color> borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<Color> color);
    std::optional<Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color);
    float shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(float value);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size value);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double value);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool value);

    // Free-standing sublayers, drawn above the view's own content and subviews.
    void addSublayer(std::shared_ptr<Layer> sublayer);
    void removeFromSuperlayer();
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    // A sublayer's frame in its parent's coordinates (unused for a view's own layer).
    Rect frame() const { return frame_; }
    void setFrame(Rect frame);

    // Attaches a copy of the animation under the key, replacing one with the same key; a begin
    // time of 0 means now. Finished animations are removed when they end.
    void addAnimation(const LayerAnimation& animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    const LayerAnimation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !animations_.empty(); }
    // What running animations make of `base` at `time` (media time); drops animations that
    // have ended.
    AnimatedValues animatedValues(double time, AnimatedValues base = {});

    // Draws the layer's own content into its bounds (0, 0, frame size).
    virtual void drawContent(QPainter& painter) const;
    // The box, in the layer's coordinates, that drawContent() paints into.
    virtual Rect contentExtent() const;

    void setOwner(View* view) { owner_ = view; }
    View* owner() const;

protected:
    // Called before a change of what the layer paints: repaints what it paints before and after.
    void changed();

private:
    double cornerRadius_ = 0;
    unsigned maskedCorners_ = kAllCorners;
    double borderWidth_ = 0;
    std::optional<Color> borderColor_ = Color::black();
    std::optional<Color> shadowColor_ = Color::black();
    float shadowOpacity_ = 0;
    Size shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    bool masksToBounds_ = false;
    Rect frame_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;
    View* owner_ = nullptr;
    std::vector<std::pair<std::string, std::unique_ptr<LayerAnimation>>> animations_;
};

// A layer that strokes and fills a path (in its own coordinates).
class ShapeLayer : public Layer {
public:
    enum class LineCap { butt, round, square };

    QPainterPath path() const { return path_; }
    void setPath(QPainterPath path);
    std::optional<Color> fillColor() const { return fillColor_; }
    void setFillColor(std::optional<Color> color);
    std::optional<Color> strokeColor() const { return strokeColor_; }
    void setStrokeColor(std::optional<Color> color);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);
    LineCap lineCap() const { return lineCap_; }
    void setLineCap(LineCap cap);
    double strokeEnd() const { return strokeEnd_; }
    void setStrokeEnd(double end);

    void drawContent(QPainter& painter) const override;
    Rect contentExtent() const override;

private:
    // The first `fraction` of the path by length, along its flattened lines.
    QPainterPath partialPath(double fraction) const;

    QPainterPath path_;
    // The path as lines, each subpath with the running length at its points; made when a part of
    // the path is first drawn and forgotten when the path changes.
    struct Flattened {
        std::vector<QPolygonF> lines;
        std::vector<std::vector<double>> lengths;
        double total = 0;
    };
    mutable std::optional<Flattened> flattened_;
    // What drawContent() fills for the stroke; made when first drawn.
    mutable std::optional<QPainterPath> outline_;
    std::optional<Color> fillColor_ = Color::black();
    std::optional<Color> strokeColor_;
    double lineWidth_ = 1;
    LineCap lineCap_ = LineCap::butt;
    double strokeEnd_ = 1;
};

}  // namespace ui
