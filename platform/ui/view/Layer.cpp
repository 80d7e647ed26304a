/*
 * Keeps the drawing attributes, sublayers and keyed animations of a layer, and draws stroked and
 * filled paths. Attribute setters call changed() before they write, and it invalidates the view
 * found by walking up the superlayers. Adding or removing an animation also informs the shared
 * Animator, while animatedValues() applies the running ones and drops those that have ended.
 * ShapeLayer caches its flattened path and its stroke outline, and each setter must clear the
 * caches its value feeds.
 */
#include "platform/ui/view/Layer.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/ui/view/Animation.h"
#include "platform/ui/view/View.h"

namespace ui {

// layerAnimationsChanged() hands this object to the Animator by reference, so it has to hear when
// the layer goes away.
Layer::~Layer() { Animator::shared().layerDestroyed(*this); }

// The nearest owner wins; a sublayer normally has none of its own and finds its parent's. In a
// detached tree the result is null and changed() does nothing.
View* Layer::owner() const {
    for (const Layer* l = this; l != nullptr; l = l->superlayer_) {
        if (l->owner_ != nullptr) return l->owner_;
    }
    return nullptr;
}

void Layer::changed() {
    if (View* view = owner()) view->invalidate(Invalidation::display);
}

void Layer::setCornerRadius(double value) {
    changed();
    cornerRadius_ = value;
}
void Layer::setMaskedCorners(unsigned corners) {
    changed();
    maskedCorners_ = corners;
}
void Layer::setBorderWidth(double value) {
    changed();
    borderWidth_ = value;
}
void Layer::setBorderColor(std::optional<Color> color) {
    changed();
    borderColor_ = std::move(color);
}
void Layer::setShadowColor(std::optional<Color> color) {
    changed();
    shadowColor_ = std::move(color);
}
void Layer::setShadowOpacity(float value) {
    changed();
    shadowOpacity_ = value;
}
void Layer::setShadowOffset(Size value) {
    changed();
    shadowOffset_ = value;
}
void Layer::setShadowRadius(double value) {
    changed();
    shadowRadius_ = value;
}
void Layer::setMasksToBounds(bool value) {
    changed();
    masksToBounds_ = value;
}
void Layer::setFrame(Rect frame) {
    // Called first so that invalidate() runs while contentExtent() still gives the old box.
    changed();
    frame_ = frame;
}

void Layer::addSublayer(std::shared_ptr<Layer> sublayer) {
    // Keeps a layer under one parent at a time; adding it again to the same parent moves it to the
    // end of the list. The by-value pointer keeps it alive in between.
    sublayer->removeFromSuperlayer();
    sublayer->superlayer_ = this;
    sublayers_.push_back(std::move(sublayer));
    changed();
}

void Layer::removeFromSuperlayer() {
    if (superlayer_ == nullptr) return;
    Layer* parent = superlayer_;
    parent->changed();
    // Cleared before the erase below, which may release the last reference and destroy this layer;
    // from there on only its address is compared.
    superlayer_ = nullptr;
    auto& list = parent->sublayers_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; }),
               list.end());
}

void Layer::addAnimation(const LayerAnimation& animation, const std::string& key) {
    auto copy = animation.clone();
    // Only the copy gets the start time, so a caller's animation with 0 can be added again later
    // and starts afresh.
    if (copy->beginTime == 0) copy->beginTime = core::Clock::now();
    // Comes after the clone, because the argument may be the very animation stored under this key,
    // as returned by animationForKey().
    removeAnimation(key);
    animations_.emplace_back(key, std::move(copy));
    Animator::shared().layerAnimationsChanged(*this);
    changed();
}

void Layer::removeAnimation(const std::string& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const auto& a) { return a.first == key; });
    // An unknown key neither repaints nor notifies the Animator.
    if (it == animations_.end()) return;
    changed();
    animations_.erase(it);
    Animator::shared().layerAnimationsChanged(*this);
}

void Layer::removeAllAnimations() {
    changed();
    animations_.clear();
    Animator::shared().layerAnimationsChanged(*this);
}

// The pointer is borrowed: it dies when the animation is removed, replaced or dropped by
// animatedValues() at its end.
const LayerAnimation* Layer::animationForKey(const std::string& key) const {
    for (const auto& [k, a] : animations_) {
        if (k == key) return a.get();
    }
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& entry : animations_) keys.push_back(entry.first);
    return keys;
}

AnimatedValues Layer::animatedValues(double time, AnimatedValues base) {
    for (auto it = animations_.begin(); it != animations_.end();) {
        // Animations apply in the order they were added, each working on the result of those
        // before it. One that begins at 12 has t = -0.5 at time 11.5 and is kept without being
        // applied.
        const double t = time - it->second->beginTime;
        if (t < 0) {
            ++it;
        } else if (it->second->apply(t, base)) {
            ++it;
        } else {
            it = animations_.erase(it);
        }
    }
    return base;
}

void Layer::drawContent(QPainter&) const {}

Rect Layer::contentExtent() const { return {0, 0, frame_.width, frame_.height}; }

Rect ShapeLayer::contentExtent() const {
    // Round and square caps and joins reach at most a line width past the path.
    const QRectF box = path_.boundingRect().adjusted(-lineWidth_, -lineWidth_, lineWidth_, lineWidth_);
    // The path may run outside the frame, so both boxes count. With a line width of 4, a path from
    // x = 0 to 20 claims -4 to 24; a square cap's corner reaches only about 2.8.
    return Layer::contentExtent().united({box.x(), box.y(), box.width(), box.height()});
}

void ShapeLayer::setPath(QPainterPath path) {
    changed();
    path_ = std::move(path);
    // Both caches derive from the path. The setters for width, cap and stroke end clear just the
    // outline, since the flattened lines don't depend on them, and the colours touch neither.
    flattened_.reset();
    outline_.reset();
}
void ShapeLayer::setFillColor(std::optional<Color> color) {
    changed();
    fillColor_ = std::move(color);
}
void ShapeLayer::setStrokeColor(std::optional<Color> color) {
    changed();
    strokeColor_ = std::move(color);
}
void ShapeLayer::setLineWidth(double width) {
    changed();
    lineWidth_ = width;
    outline_.reset();
}
void ShapeLayer::setLineCap(LineCap cap) {
    changed();
    lineCap_ = cap;
    outline_.reset();
}
void ShapeLayer::setStrokeEnd(double end) {
    changed();
    strokeEnd_ = end;
    outline_.reset();
}

void ShapeLayer::drawContent(QPainter& painter) const {
    // The fill covers the whole path, whatever the stroke end is.
    if (fillColor_ && fillColor_->alpha() > 0) painter.fillPath(path_, fillColor_->resolved());
    if (!strokeColor_ || lineWidth_ <= 0 || strokeEnd_ <= 0) return;
    // Measuring along the curves for every frame of a stroke-end animation costs more than the
    // rest of the frame: the path is flattened once and cut along its lines.
    // The outline of the stroke stays while the path and the stroke do: a turning spinner only
    // fills it again, under a new rotation.
    if (!outline_) {
        QPainterPathStroker stroker;
        stroker.setWidth(lineWidth_);
        stroker.setCapStyle(lineCap_ == LineCap::round    ? Qt::RoundCap
                            : lineCap_ == LineCap::square ? Qt::SquareCap
                                                          : Qt::FlatCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        // A full stroke follows the true curves; only a partial one uses the flattened lines.
        outline_ = stroker.createStroke(strokeEnd_ < 1 ? partialPath(strokeEnd_) : path_);
    }
    painter.fillPath(*outline_, strokeColor_->resolved());
}

QPainterPath ShapeLayer::partialPath(double fraction) const {
    if (!flattened_) {
        // Flattened at four times the size, so the lines stay within an eighth of a point of the curves.
        constexpr double kFineness = 4;
        Flattened f;
        for (QPolygonF line : path_.toSubpathPolygons(QTransform::fromScale(kFineness, kFineness))) {
            for (QPointF& p : line) p /= kFineness;
            // Holds the distance from the subpath's start for each point: (0, 0), (3, 4), (3, 10)
            // gives 0, 5, 11. The leading 0 keeps back() valid for an empty line.
            std::vector<double> lengths{0};
            for (qsizetype i = 1; i < line.size(); ++i) lengths.push_back(lengths.back() + QLineF(line[i - 1], line[i]).length());
            f.total += lengths.back();
            f.lines.push_back(std::move(line));
            f.lengths.push_back(std::move(lengths));
        }
        flattened_ = std::move(f);
    }
    QPainterPath partial;
    // The length still to draw, spent subpath by subpath. Half of the 11 above is 5.5: the point
    // at 5 is taken whole, then t = 0.5 / 6 cuts the next line at (3, 4.5).
    double left = fraction * flattened_->total;
    for (std::size_t k = 0; k < flattened_->lines.size() && left > 0; ++k) {
        const QPolygonF& line = flattened_->lines[k];
        const std::vector<double>& lengths = flattened_->lengths[k];
        if (line.isEmpty()) continue;
        partial.moveTo(line[0]);
        qsizetype i = 1;
        for (; i < line.size() && lengths[static_cast<std::size_t>(i)] <= left; ++i) partial.lineTo(line[i]);
        if (i < line.size()) {
            const double from = lengths[static_cast<std::size_t>(i - 1)];
            // The divisor is above zero, because the loop stopped at a length greater than left
            // while the one before it is not.
            const double t = (left - from) / (lengths[static_cast<std::size_t>(i)] - from);
            partial.lineTo(line[i - 1] + (line[i] - line[i - 1]) * t);
        }
        // After a cut this goes negative and ends the loop; otherwise the rest carries over to the
        // next subpath.
        left -= lengths.back();
    }
    return partial;
}

}  // namespace ui
