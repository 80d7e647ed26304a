/*
 * Scrolls by moving the origin of the view's bounds, driven by a pan, by the wheel or by a
 * deceleration on a display link. Both kinds of drag pass through endDragging(), which lets the
 * delegate adjust the resting point and then either settles there at once or starts a
 * deceleration. Each movement goes through setContentOffset(), which refreshes the indicators,
 * then tells the subclass, then the delegate. The flags for dragging, decelerating, paused and
 * wheeling are shared by these paths, so stopDeceleration() has to run before a new drag takes
 * over.
 */
#include "platform/ui/lists/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Clock.h"
#include "platform/core/MainQueue.h"
#include "platform/ui/view/Layer.h"

namespace ui {
namespace {
// How far a drag past an edge shows: (1 − 1 / (x · c / d + 1)) · d, d the viewport size.
constexpr double kRubberBandCoefficient = 0.55;
constexpr double kIndicatorThickness = 3;
constexpr double kIndicatorInset = 3;
constexpr double kIndicatorMinimumLength = 36;

// Grows ever more slowly and never reaches the viewport size: in a view of 500 points, a drag 100
// past the edge shows as about 50. An empty viewport gives 0 instead of dividing by zero.
double rubberBand(double overshoot, double dimension) {
    if (dimension <= 0) return 0;
    return (1 - 1 / (overshoot * kRubberBandCoefficient / dimension + 1)) * dimension;
}

// Offsets from 0 to max pass unchanged; only the part beyond an edge is damped, with the sign
// flipped before the start so that the overshoot is positive.
double band(double value, double max, double dimension) {
    if (value < 0) return -rubberBand(-value, dimension);
    if (value > max) return max + rubberBand(value - max, dimension);
    return value;
}

std::shared_ptr<ShapeLayer> makeIndicator() {
    auto layer = std::make_shared<ShapeLayer>();
    layer->setFillColor(Color::black().withAlphaComponent(0.35));
    layer->setStrokeColor(std::nullopt);
    return layer;
}

void placeIndicator(ShapeLayer& layer, Rect frame) {
    layer.setFrame(frame);
    QPainterPath path;
    // Half the shorter side as radius gives the bar fully round ends. The path starts at 0, 0
    // because it is in the layer's own coordinates.
    const double r = std::min(frame.width, frame.height) / 2;
    path.addRoundedRect(QRectF(0, 0, frame.width, frame.height), r, r);
    layer.setPath(path);
}
}  // namespace

// The scroll view's own pan: it also stops a deceleration when a finger comes down and lets it go
// on when the finger lifts without dragging.
class ScrollView::Pan : public PanGestureRecognizer {
public:
    explicit Pan(ScrollView* owner) : owner(owner) {
        addTarget([](GestureRecognizer& g) {
            auto& pan = static_cast<Pan&>(g);
            if (pan.owner) pan.owner->handlePan(pan);
        });
        shouldBegin = [](GestureRecognizer& g) {
            auto& pan = static_cast<Pan&>(g);
            return pan.owner != nullptr && pan.owner->shouldBeginDragging(pan);
        };
    }
    // A plain back pointer, cleared by the scroll view's destructor because a shared recognizer
    // can outlive its view. Hence the null checks in the callbacks.
    ScrollView* owner;

protected:
    void touchBegan(const Touch& touch) override {
        PanGestureRecognizer::touchBegan(touch);
        if (owner) owner->touchDown();
    }
    void didReset() override {
        PanGestureRecognizer::didReset();
        if (owner) owner->touchUpWithoutDrag();
    }
};

ScrollView::ScrollView() : pan_(std::make_shared<Pan>(this)), link_([this](double now) { decelerationFrame(now); }) {
    setClipsToBounds(true);
    addGestureRecognizer(pan_);
}

ScrollView::~ScrollView() { pan_->owner = nullptr; }

PanGestureRecognizer& ScrollView::panGestureRecognizer() { return *pan_; }

void ScrollView::setContentOffset(Point offset) {
    const Rect b = bounds();
    // An unchanged offset reports nothing, which also ends the recursion when a delegate sets the
    // same offset from its scroll callback. The offset is not clamped here, since rubber-banding
    // needs positions past the edges.
    if (offset == b.origin()) return;
    setBounds({offset.x, offset.y, b.width, b.height});
    updateIndicators();
    contentOffsetDidChange();
    if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentSize(Size size) {
    if (size == contentSize_) return;
    contentSize_ = size;
    // The layout pass also redraws the indicators, whose length depends on the content size.
    setNeedsLayout();
}

Point ScrollView::maximumContentOffset() const {
    const Rect b = bounds();
    // Content smaller than the viewport gives 0, not a negative limit, so the clamp ranges built
    // from this stay valid.
    return {std::max(0.0, contentSize_.width - b.width), std::max(0.0, contentSize_.height - b.height)};
}

Point ScrollView::clamped(Point offset) const {
    const Point max = maximumContentOffset();
    return {std::clamp(offset.x, 0.0, max.x), std::clamp(offset.y, 0.0, max.y)};
}

Point ScrollView::rubberBanded(Point offset) const {
    if (!bounces_) return clamped(offset);
    const Point max = maximumContentOffset();
    const Rect b = bounds();
    return {band(offset.x, max.x, b.width), band(offset.y, max.y, b.height)};
}

Point ScrollView::projectedContentOffset(Point velocity) const {
    const double r = decelerationRate_;
    const Point now = contentOffset();
    // Velocity is in points per millisecond, and a speed that decays by r each millisecond covers
    // v * r / (1 - r) in all. At a rate of 0.99, a speed of 1 travels 99 points.
    Point p{now.x + velocity.x * r / (1 - r), now.y + velocity.y * r / (1 - r)};
    if (paging_) {
        const Rect b = bounds();
        auto page = [](double from, double to, double size) {
            if (size <= 0) return from;
            // Moves at most one page from the page nearest the release point. With pages of 320, a
            // release at 330 is on page 1; a projection to 1200 rounds to page 4, is held to page
            // 2 and rests at 640.
            const double current = std::round(from / size);
            return std::clamp(std::round(to / size), current - 1, current + 1) * size;
        };
        p = {page(now.x, p.x, b.width), page(now.y, p.y, b.height)};
    }
    return clamped(p);
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    // The recognizer covers the finger; the wheel is stopped by the flag itself, through
    // canScrollHorizontally() and canScrollVertically().
    pan_->setEnabled(enabled);
}

void ScrollView::setShowsHorizontalScrollIndicator(bool shows) {
    showsHorizontal_ = shows;
    updateIndicators();
}

void ScrollView::setShowsVerticalScrollIndicator(bool shows) {
    showsVertical_ = shows;
    updateIndicators();
}

bool ScrollView::canScrollHorizontally() const {
    // Content that just fits does not scroll unless the view is set to bounce on this axis
    // regardless.
    return scrollEnabled_ && (contentSize_.width > bounds().width || bounceHorizontal_);
}

bool ScrollView::canScrollVertically() const {
    return scrollEnabled_ && (contentSize_.height > bounds().height || bounceVertical_);
}

bool ScrollView::shouldBeginDragging(PanGestureRecognizer& pan) {
    const Point t = pan.translationInView(this);
    // The larger movement picks the axis, and a tie counts as vertical. A view that scrolls only
    // sideways thus turns down a mostly vertical drag.
    return std::fabs(t.x) > std::fabs(t.y) ? canScrollHorizontally() : canScrollVertically();
}

// Dragging.

void ScrollView::touchDown() {
    // Only the display link stops: decelerating_ and the target stay set, so that
    // touchUpWithoutDrag() can carry on to the same place.
    if (!decelerating_ || paused_) return;
    paused_ = true;
    link_.stop();
}

void ScrollView::touchUpWithoutDrag() {
    // A drag that did begin has cleared paused_ through stopDeceleration(), so the recognizer's
    // reset after it restarts nothing.
    if (!paused_) return;
    paused_ = false;
    startDeceleration(decelTarget_);
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
    using State = GestureRecognizer::State;
    switch (pan.state()) {
        case State::began:
            beginDragging();
            // The finger has already travelled some way when the pan is recognized. Subtracting
            // that keeps the content from jumping: recognized at 10 and now at 14, it moves by 4.
            dragBaseline_ = pan.translationInView(this);
            break;
        case State::changed: {
            const Point t = pan.translationInView(this);
            const Point moved{t.x - dragBaseline_.x, t.y - dragBaseline_.y};
            // Measured from the start of the drag, not from the last offset, so that damping
            // applies once to the finger's real distance and does not build up with each event. An
            // axis that cannot scroll keeps its starting offset.
            const Point raw{canScrollHorizontally() ? dragStart_.x - moved.x : dragStart_.x,
                            canScrollVertically() ? dragStart_.y - moved.y : dragStart_.y};
            setContentOffset(rubberBanded(raw));
            break;
        }
        case State::ended: {
            const Point v = pan.velocityInView(this);
            // From finger points per second to content points per millisecond, with the sign
            // turned because content moves against the offset. A finger going up at 500 gives 0.5.
            const Point perMs{canScrollHorizontally() ? -v.x / 1000 : 0, canScrollVertically() ? -v.y / 1000 : 0};
            endDragging(perMs, projectedContentOffset(perMs));
            break;
        }
        // No speed is passed on; the clamped target brings content pulled past an edge back
        // inside.
        case State::cancelled: endDragging({}, clamped(contentOffset())); break;
        case State::possible:
        case State::failed: break;
    }
}

void ScrollView::beginDragging() {
    stopDeceleration();
    dragging_ = true;
    dragStart_ = contentOffset();
    updateIndicators();
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::endDragging(Point velocity, Point proposed) {
    Point target = proposed;
    if (auto d = delegate()) d->scrollViewWillEndDragging(*this, velocity, target);
    // Clamped after the delegate has had its say, so its answer cannot leave the content resting
    // past an edge.
    target = clamped(target);
    dragging_ = false;
    const Point now = contentOffset();
    // Within the rest distance on both axes there is nothing worth animating: the offset jumps to
    // the target and no deceleration calls follow.
    const bool willDecelerate =
        std::fabs(target.x - now.x) >= kRestDistance || std::fabs(target.y - now.y) >= kRestDistance;
    if (!willDecelerate) setContentOffset(target);
    updateIndicators();
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, willDecelerate);
    if (!willDecelerate) return;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    startDeceleration(target);
}

// Deceleration: offset(t) = target − (target − start) · rate^t, t in milliseconds. Without a
// change of target this is the motion of the released velocity decaying at the rate.

void ScrollView::startDeceleration(Point target) {
    const Point now = contentOffset();
    const Point max = maximumContentOffset();
    // Content released past an edge returns at the bounce rate. This is decided once, at the
    // start, and holds for the whole motion.
    const bool outside = now.x < 0 || now.y < 0 || now.x > max.x || now.y > max.y;
    decelFrom_ = now;
    decelTarget_ = target;
    decelRate_ = outside ? kBounceRate : decelerationRate_;
    // Start offset and time are taken anew, so a resumed deceleration continues from where it was
    // held, without counting the pause.
    decelStart_ = core::Clock::now();
    decelerating_ = true;
    paused_ = false;
    updateIndicators();
    link_.start();
}

void ScrollView::decelerationFrame(double now) {
    // Times are in seconds and the rate is per millisecond. The position comes from elapsed time,
    // so skipped frames do not change the path. A frame stamped before the start counts as zero;
    // otherwise the content would first move backwards.
    const double k = std::pow(decelRate_, std::max(0.0, now - decelStart_) * 1000);
    const Point left{(decelTarget_.x - decelFrom_.x) * k, (decelTarget_.y - decelFrom_.y) * k};
    if (std::fabs(left.x) < kRestDistance && std::fabs(left.y) < kRestDistance) {
        // Stopped before the last offset is set, so the delegate's scroll callback already finds
        // the deceleration over.
        stopDeceleration();
        setContentOffset(decelTarget_);
        // Needed even after the line above, which returns early when the offset is already at the
        // target and would leave the bars showing.
        updateIndicators();
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
        return;
    }
    setContentOffset({decelTarget_.x - left.x, decelTarget_.y - left.y});
}

void ScrollView::stopDeceleration() {
    link_.stop();
    decelerating_ = false;
    paused_ = false;
}

void ScrollView::stopScrolling() {
    stopDeceleration();
    if (dragging_ && pan_->isActive()) pan_->fail();
    dragging_ = false;
    wheeling_ = false;
    // Expires the pending idle timer's token, so endWheel() does not run for a burst that was cut
    // short.
    wheelToken_.reset();
    updateIndicators();
}

// The wheel and the touchpad: one drag per burst of events, released where the wheel left the
// content, with the wheel's speed reported. A view that scrolls only sideways takes vertical turns.

void ScrollView::wheel(Point delta) {
    Point d = delta;
    const bool h = canScrollHorizontally(), v = canScrollVertically();
    if (h && !v && d.x == 0) d = {d.y, 0};
    // Without a turn on a scrollable axis, or while a finger is dragging, the event goes to the
    // base class with its original delta, not the swapped one.
    if (!((h && d.x != 0) || (v && d.y != 0)) || (dragging_ && !wheeling_)) {
        View::wheel(delta);
        return;
    }
    const double now = core::Clock::now();
    if (!wheeling_) {
        stopDeceleration();
        wheeling_ = true;
        dragging_ = true;
        // Pretends the previous event came one frame ago, so the first event of a burst has a time
        // span to compute its speed from.
        lastWheelTime_ = now - DisplayLink::kFrameSeconds;
        if (auto del = delegate()) del->scrollViewWillBeginDragging(*this);
    }
    const Point from = contentOffset();
    const Point to = clamped({h ? from.x - d.x : from.x, v ? from.y - d.y : from.y});
    // At least one frame, so events arriving together do not give an enormous or infinite speed.
    // The speed uses the clamped movement and is therefore zero against an edge.
    const double dt = std::max(now - lastWheelTime_, DisplayLink::kFrameSeconds) * 1000;
    wheelVelocity_ = {(to.x - from.x) / dt, (to.y - from.y) / dt};
    lastWheelTime_ = now;
    setContentOffset(to);
    // Replacing the token expires the one held by earlier timers, so only the timer of the last
    // event ends the burst. Destroying the view expires it too, which keeps the callback from
    // using a dead pointer.
    wheelToken_ = std::make_shared<int>(0);
    core::MainQueue::after(kWheelIdleSeconds, [token = std::weak_ptr<int>(wheelToken_), this] {
        if (!token.expired()) endWheel();
    });
}

void ScrollView::endWheel() {
    wheelToken_.reset();
    wheeling_ = false;
    // The current offset is the proposed target, so the wheel does not coast; content moves on
    // only if the delegate picks another target.
    endDragging(wheelVelocity_, contentOffset());
}

// Indicators: thin bars drawn over the content while it moves.

void ScrollView::updateIndicators() {
    const bool moving = dragging_ || decelerating_;
    const Rect b = bounds();
    const bool horizontal = moving && showsHorizontal_ && contentSize_.width > b.width;
    const bool vertical = moving && showsVertical_ && contentSize_.height > b.height;
    auto length = [](double view, double content) {
        // The bar's share of the track equals the visible share of the content: a view of 400 over
        // 1600 gives 100 - 6 = 94. Very long content stops at the minimum length.
        return std::max(kIndicatorMinimumLength, view * view / content - 2 * kIndicatorInset);
    };
    auto position = [](double offset, double view, double content, double len) {
        const double range = content - view;
        const double f = range > 0 ? std::clamp(offset / range, 0.0, 1.0) : 0;
        // The offset is added because the bars lie in the scrolling layer and must move along with
        // the viewport. In that example, offset 600 of 1200 gives 600 + 3 + 0.5 * 300 = 753, which
        // centres the bar. The clamp holds it at the track's end during an overshoot.
        return offset + kIndicatorInset + f * (view - 2 * kIndicatorInset - len);
    };
    auto place = [this](std::shared_ptr<ShapeLayer>& slot, bool wanted, Rect frame) {
        if (!wanted) {
            if (slot) slot->removeFromSuperlayer();
            slot.reset();
            return;
        }
        if (!slot) {
            slot = makeIndicator();
            layer().addSublayer(slot);
        }
        placeIndicator(*slot, frame);
    };
    if (horizontal) {
        const double len = length(b.width, contentSize_.width);
        place(horizontalBar_, true,
              {position(b.x, b.width, contentSize_.width, len), b.y + b.height - kIndicatorInset - kIndicatorThickness, len,
               kIndicatorThickness});
    } else {
        place(horizontalBar_, false, {});
    }
    if (vertical) {
        const double len = length(b.height, contentSize_.height);
        place(verticalBar_, true,
              {b.x + b.width - kIndicatorInset - kIndicatorThickness, position(b.y, b.height, contentSize_.height, len),
               kIndicatorThickness, len});
    } else {
        place(verticalBar_, false, {});
    }
}

void ScrollView::layoutSubviews() {
    View::layoutSubviews();
    updateIndicators();
}

// Properties by name.

const PropertyTable& ScrollView::scrollViewProperties() {
    // Built once, on first use, on top of the base view's table, so the names known there are
    // found here too.
    static const PropertyTable table = [] {
        PropertyTable t(&View::viewProperties());
        auto flag = [&t](const char* name, bool (ScrollView::*get)() const, void (ScrollView::*set)(bool)) {
            t.add(
                name, [get](const View& v) { return PropertyValue((static_cast<const ScrollView&>(v).*get)()); },
                [set](View& v, const PropertyValue& value) {
                    // A value of another type is refused with false and leaves the view unchanged.
                    auto* b = std::get_if<bool>(&value);
                    if (b) (static_cast<ScrollView&>(v).*set)(*b);
                    return b != nullptr;
                });
        };
        flag("scrollEnabled", &ScrollView::isScrollEnabled, &ScrollView::setScrollEnabled);
        flag("pagingEnabled", &ScrollView::isPagingEnabled, &ScrollView::setPagingEnabled);
        flag("bounces", &ScrollView::bounces, &ScrollView::setBounces);
        flag("alwaysBounceVertical", &ScrollView::alwaysBounceVertical, &ScrollView::setAlwaysBounceVertical);
        flag("alwaysBounceHorizontal", &ScrollView::alwaysBounceHorizontal, &ScrollView::setAlwaysBounceHorizontal);
        flag("showsHorizontalScrollIndicator", &ScrollView::showsHorizontalScrollIndicator,
             &ScrollView::setShowsHorizontalScrollIndicator);
        flag("showsVerticalScrollIndicator", &ScrollView::showsVerticalScrollIndicator,
             &ScrollView::setShowsVerticalScrollIndicator);
        return t;
    }();
    return table;
}

const PropertyTable& ScrollView::properties() const { return scrollViewProperties(); }

}  // namespace ui
