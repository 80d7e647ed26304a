#pragma once

#include <memory>

#include "platform/ui/animation/DisplayLink.h"
#include "platform/ui/view/GestureRecognizer.h"
#include "platform/ui/view/View.h"

namespace ui {

class ScrollView;
class ShapeLayer;

// What a scroll view tells its delegate, in this order for a drag: will begin dragging, did
// scroll (every move), will end dragging, did end dragging, and, when it goes on moving after the
// finger lifted, will begin decelerating, did scroll (every frame) and did end decelerating.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // `velocity` in points per millisecond (positive: the offset grows); `targetContentOffset` is
    // where the motion will come to rest, and the delegate may move it.
    virtual void scrollViewWillEndDragging(ScrollView&, Point /*velocity*/, Point& /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
};

// A view whose bounds origin (the content offset) moves over a larger content: dragged with its
// pan recognizer, thrown with deceleration, stretched past its edges with a rubber band, and moved
// by the wheel and the touchpad. Subviews are placed in content coordinates.
class ScrollView : public View {
public:
    // Velocity kept per millisecond after release.
    static constexpr double kDecelerationRateNormal = 0.998;
    static constexpr double kDecelerationRateFast = 0.99;
    // Back inside the content after a release past an edge.
    static constexpr double kBounceRate = 0.99;
    // Deceleration ends when less than this is left to go.
    static constexpr double kRestDistance = 0.5;
    // A wheel sequence counts as one drag that ends this long after its last event.
    static constexpr double kWheelIdleSeconds = 0.1;

    ScrollView();
    ~ScrollView() override;

    Point contentOffset() const { return bounds().origin(); }
    // Moves the content at once (no limits applied) and tells the delegate it scrolled.
    void setContentOffset(Point offset);
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    // The largest offset that keeps the content covering the view (never below zero).
    Point maximumContentOffset() const;

    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

    double decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(double rate) { decelerationRate_ = rate; }
    // Where a release at `velocity` (points per millisecond) comes to rest: offset + v · r / (1 − r),
    // kept inside the content (and on a page boundary when paging).
    Point projectedContentOffset(Point velocity) const;

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    // Paging stops a release on the multiple of the view's size nearest to where it would come
    // to rest, at most one page from where it was let go. Off unless set.
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool paging) { paging_ = paging; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    // Drags along an axis whose content fits still move (and bounce) when set.
    bool alwaysBounceVertical() const { return bounceVertical_; }
    void setAlwaysBounceVertical(bool value) { bounceVertical_ = value; }
    bool alwaysBounceHorizontal() const { return bounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool value) { bounceHorizontal_ = value; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows);
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows);

    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    PanGestureRecognizer& panGestureRecognizer();

    void wheel(Point delta) override;
    void layoutSubviews() override;
    const PropertyTable& properties() const override;
    static const PropertyTable& scrollViewProperties();

protected:
    // After every change of the offset or the size, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}
    // Whether the drag may start for this pan; the base asks only that it can scroll that way.
    virtual bool shouldBeginDragging(PanGestureRecognizer& pan);
    // Ends a drag or deceleration at once without telling the delegate (reloads, deletions).
    void stopScrolling();
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

private:
    class Pan;
    void touchDown();
    void touchUpWithoutDrag();
    void handlePan(PanGestureRecognizer& pan);
    void beginDragging();
    // Release with a velocity in points per millisecond; `proposed` is the resting offset offered.
    void endDragging(Point velocity, Point proposed);
    void startDeceleration(Point target);
    void decelerationFrame(double now);
    void stopDeceleration();
    void endWheel();
    Point clamped(Point offset) const;
    Point rubberBanded(Point offset) const;
    void updateIndicators();

    Size contentSize_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    double decelerationRate_ = kDecelerationRateNormal;
    bool scrollEnabled_ = true, paging_ = false, bounces_ = true;
    bool bounceVertical_ = false, bounceHorizontal_ = false;
    bool showsHorizontal_ = true, showsVertical_ = true;
    bool dragging_ = false, decelerating_ = false, paused_ = false;
    std::shared_ptr<Pan> pan_;
    Point dragStart_, dragBaseline_;
    // Deceleration: from, to, rate, start time.
    Point decelFrom_, decelTarget_;
    double decelRate_ = kDecelerationRateNormal, decelStart_ = 0;
    DisplayLink link_;
    // Wheel sequence.
    bool wheeling_ = false;
    double lastWheelTime_ = 0;
    Point wheelVelocity_;
    std::shared_ptr<int> wheelToken_;
    std::shared_ptr<ShapeLayer> horizontalBar_, verticalBar_;
};

}  // namespace ui
