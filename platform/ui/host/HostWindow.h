#pragma once

#include <QInputMethodEvent>
#include <QRasterWindow>
#include <functional>
#include <memory>

#include "platform/ui/animation/DisplayLink.h"
#include "platform/ui/host/DamageTracker.h"
#include "platform/ui/input/GestureDispatcher.h"
#include "platform/ui/rendering/Renderer.h"
#include "platform/ui/view/View.h"

namespace ui {

// The Qt window that shows one view tree: lays it out and repaints what changed, every frame
// of core::Clock while animations run, and turns mouse, touch, wheel, keys and input-method
// text into touches and key presses. Phone-sized (390 × 844 points) unless told otherwise.
class HostWindow : public QRasterWindow, public ViewHost {
public:
    static constexpr double kDefaultWidth = 390, kDefaultHeight = 844;

    explicit HostWindow(Size size = {kDefaultWidth, kDefaultHeight});
    ~HostWindow() override;

    // The root view fills the window and follows its size; content goes inside it.
    View& rootView() { return *root_; }
    std::shared_ptr<View> rootViewHandle() const { return root_; }
    // Replaces the whole tree shown by the window.
    void setRootView(std::shared_ptr<View> root);
    Size pointSize() const;
    void resizeTo(Size size);

    // Keys no view took (Escape for an alert's cancel action, for example).
    std::function<bool(const KeyPress&)> unhandledKey;

    // Lays out and paints the whole tree into an image at the given device-pixel ratio.
    QImage renderImage(double dpr);
    void scheduleFrame(Invalidation what) override;
    void damage(View& view) override;
    void damageAll() override;
    bool framePending() const { return framePending_; }
    // What a frame does: lays out if needed and repaints what changed since the last frame over
    // what the painter's device holds from it. Returns the region painted (points).
    QRegion renderFrame(QPainter& painter);

    // The way every touch reaches the tree: hit testing at the start, then the same view.
    void deliverTouch(Touch::Phase phase, Point windowPoint);
    void deliverKey(const KeyPress& key);
    void deliverText(const std::string& text);
    void deliverWheel(Point windowPoint, Point delta);
    // A secondary click; returns whether a view showed a menu.
    bool deliverContextMenu(Point windowPoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Lays out and takes the damage of a pending frame (empty when none is pending); keeps the
    // frames coming while something in the tree moves.
    QRegion prepareFrame();
    void inputMethod(QInputMethodEvent* event);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const;
    std::shared_ptr<View> root_;
    std::shared_ptr<View> touched_;
    GestureDispatcher gestures_;
    Renderer renderer_;
    DamageTracker damage_;
    bool framePending_ = false;
    DisplayLink ticks_{[this](double) { scheduleFrame(Invalidation::display); }};
};

}  // namespace ui
