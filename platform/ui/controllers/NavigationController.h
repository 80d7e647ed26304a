#pragma once

#include <memory>
#include <vector>

#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/view/GestureRecognizer.h"

namespace ui {

// A stack of controllers with the top one on screen. Pushes slide in from the trailing edge
// and pops slide back out (0.5 s); the bar is always hidden, as the screens bring their own
// back buttons. A drag from the leading edge pops interactively: the top screen follows the
// finger and leaves when let go past half the width or flung, else it slides back.
class NavigationController : public ViewController {
public:
    static constexpr double kTransitionSeconds = 0.5;
    // The covered screen moves this share of the width behind the incoming one.
    static constexpr double kParallax = 0.3;
    // The edge drag starts this close to the leading edge...
    static constexpr double kEdgeWidth = 20;
    // ...and a release this fast (points per second) completes it whatever the distance.
    static constexpr double kFlingVelocity = 500;

    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const;
    // Ignored while a push or pop is animating.
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Returns the controller taken off, or null at the root or while animating.
    std::shared_ptr<ViewController> popViewController(bool animated);
    void popToRootViewController(bool animated);
    bool isNavigationBarHidden() const { return true; }
    // The edge drag's recognizer; disable it to turn the gesture off.
    PanGestureRecognizer& interactivePopGestureRecognizer();

    void loadView() override;

protected:
    std::vector<std::shared_ptr<ViewController>> shownChildren() const override;

private:
    void place(ViewController& controller);
    // Moves from the top `from` to `to`, which is already on the stack's top (push) or below.
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool push,
                    bool animated);

    std::shared_ptr<PanGestureRecognizer> edgePanRecognizer();
    bool edgeDragMayBegin(PanGestureRecognizer& pan);
    void edgeDragged(PanGestureRecognizer& pan);
    // Moves the two screens of an edge drag to `progress` (0: nothing moved, 1: popped).
    void showPopProgress(double progress);

    std::vector<std::shared_ptr<ViewController>> stack_;
    bool animating_ = false;
    std::shared_ptr<PanGestureRecognizer> edgePan_;
    // The screens of a running edge drag: the top one and the one below.
    std::shared_ptr<ViewController> dragFrom_, dragTo_;
    // Whether the screen dragged away clipped to its bounds before the drag made it.
    bool dragFromClipped_ = false;
};

}  // namespace ui
