/*
 * Keeps a stack of child controllers and moves between its top two, either by an animated push or
 * pop or by a drag from the leading edge. Pushes and pops change the stack first and then run
 * transition, while a drag changes it only after the settling animation has completed the pop.
 * Both paths share animating_, which turns away further pushes, pops and drags until the running
 * one ends. Before the view is loaded only the stack and the parent links change, and loadView
 * places whatever is on top.
 */
#include "platform/ui/controllers/NavigationController.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/view/Animation.h"

namespace ui {

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) stack_.push_back(std::move(root));
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::shownChildren() const {
    if (stack_.empty()) return {};
    return {stack_.back()};
}

void NavigationController::loadView() {
    auto v = std::make_shared<View>(Rect{0, 0, 390, 844});
    v->setClipsToBounds(true);
    v->addGestureRecognizer(edgePanRecognizer());
    setView(v);
    for (auto& c : stack_) {
        // Pushed controllers got their parent in pushViewController; the root from the constructor
        // still has none.
        if (!c->parent()) addChild(c);
    }
    // Needs setView above, because place does nothing until the container is loaded.
    if (auto top = topViewController()) place(*top);
}

PanGestureRecognizer& NavigationController::interactivePopGestureRecognizer() { return *edgePanRecognizer(); }

std::shared_ptr<PanGestureRecognizer> NavigationController::edgePanRecognizer() {
    if (edgePan_) return edgePan_;
    // The controller owns the recognizer, so its callbacks hold the controller weakly; a strong
    // reference would keep both alive forever.
    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
    edgePan_ = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer& pan) {
        if (auto self = weak.lock()) self->edgeDragged(pan);
    });
    edgePan_->shouldBegin = [weak](GestureRecognizer& g) {
        auto self = weak.lock();
        return self && self->edgeDragMayBegin(static_cast<PanGestureRecognizer&>(g));
    };
    return edgePan_;
}

bool NavigationController::edgeDragMayBegin(PanGestureRecognizer& pan) {
    auto container = viewIfLoaded();
    if (stack_.size() < 2 || animating_ || !container || !isVisible()) return false;
    const Point now = pan.locationInView(container.get());
    const Point moved = pan.translationInView(container.get());
    // The pan is recognized only after some movement, so the touch-down point is worked back: now
    // at 30 having moved 14 gives a start of 16, within the 20-point edge.
    const double startX = now.x - moved.x;
    return startX <= kEdgeWidth && moved.x > 0 && std::abs(moved.x) > std::abs(moved.y);
}

// With a width of 390 and progress 0.5 the top screen sits at 195 and the one below at -58.5,
// reaching 0 just as the top one is gone. Needs a loaded view and both drag screens set.
void NavigationController::showPopProgress(double progress) {
    const double width = viewIfLoaded()->bounds().width;
    dragFrom_->view()->setTransform(AffineTransform::translation(width * progress, 0));
    dragTo_->view()->setTransform(AffineTransform::translation(-width * kParallax * (1 - progress), 0));
}

void NavigationController::edgeDragged(PanGestureRecognizer& pan) {
    auto container = viewIfLoaded();
    const double width = container ? container->bounds().width : 0;
    switch (pan.state()) {
        case GestureRecognizer::State::began: {
            // Held from here until the settling animation ends, so the stack cannot change under
            // the drag and its last entry stays dragFrom_.
            animating_ = true;
            transitionStarted();
            dragFrom_ = stack_.back();
            dragTo_ = stack_[stack_.size() - 2];
            place(*dragTo_);
            // place may have added the view on top; this puts it beneath the screen being dragged.
            container->insertSubview(dragTo_->view(), 0);
            dragFromClipped_ = dragFrom_->view()->clipsToBounds();
            dragFrom_->view()->setClipsToBounds(true);
            dragFrom_->beginAppearanceTransition(false, true);
            dragTo_->beginAppearanceTransition(true, true);
            showPopProgress(0);
            break;
        }
        case GestureRecognizer::State::changed:
            if (dragFrom_ && width > 0) showPopProgress(std::clamp(pan.translationInView(container.get()).x / width, 0.0, 1.0));
            break;
        case GestureRecognizer::State::ended:
        case GestureRecognizer::State::cancelled: {
            if (!dragFrom_) break;
            // A container without width counts as fully dragged, which also avoids dividing by
            // zero.
            const double progress = width > 0 ? std::clamp(pan.translationInView(container.get()).x / width, 0.0, 1.0) : 1;
            // A cancelled drag never pops, however far or fast it went.
            const bool completes = pan.state() == GestureRecognizer::State::ended &&
                                   (progress > 0.5 || pan.velocityInView(container.get()).x > kFlingVelocity);
            // Copies for the completion, which clears the members but still needs both screens.
            auto from = dragFrom_, to = dragTo_;
            if (!completes) {
                // Let go short: the screen below goes back to waiting, the top one stays.
                to->beginAppearanceTransition(false, true);
                from->beginAppearanceTransition(true, true);
            }
            auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
            // Only the distance left takes time: let go at 0.7, a completed pop runs for 0.15 s;
            // slid back from 0.3, it also takes 0.15 s.
            const double remaining = kTransitionSeconds * (completes ? 1 - progress : progress);
            animate(
                remaining, 0, TimingCurve::easeOut(), [&] { showPopProgress(completes ? 1 : 0); },
                [self, from, to, completes](bool) {
                    self->dragFrom_.reset();
                    self->dragTo_.reset();
                    self->animating_ = false;
                    from->view()->setClipsToBounds(self->dragFromClipped_);
                    from->view()->setTransform(AffineTransform::identity());
                    to->view()->setTransform(AffineTransform::identity());
                    if (completes) {
                        // The stack still holds the dragged screen until now, so a drag that
                        // slides back has nothing to restore.
                        self->stack_.pop_back();
                        from->view()->removeFromSuperview();
                        from->removeFromParent();
                    } else {
                        to->view()->removeFromSuperview();
                    }
                    // The screen that leaves finishes first, whichever one it is.
                    (completes ? from : to)->endAppearanceTransition();
                    (completes ? to : from)->endAppearanceTransition();
                    transitionEnded();
                });
            break;
        }
        default: break;
    }
}

// Loads the controller's view if needed and fits it to the container. A view not yet inside is
// added on top, so callers that want it underneath must move it afterwards.
void NavigationController::place(ViewController& controller) {
    auto container = viewIfLoaded();
    if (!container) return;
    auto v = controller.view();
    v->setFrame(container->bounds());
    v->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    if (v->superview() != container.get()) container->addSubview(v);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller || animating_) return;
    // A controller may be on the stack only once, since it has one view and one parent.
    if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
    auto from = topViewController();
    stack_.push_back(controller);
    addChild(controller);
    if (!isViewLoaded()) return;
    transition(from, controller, true, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
    if (stack_.size() < 2 || animating_) return nullptr;
    auto from = stack_.back();
    // Taken off before the transition, so that the new back of the stack is the destination and
    // shownChildren already reports it.
    stack_.pop_back();
    if (!isViewLoaded()) {
        from->removeFromParent();
        return from;
    }
    transition(from, stack_.back(), false, animated);
    return from;
}

void NavigationController::popToRootViewController(bool animated) {
    if (stack_.size() < 2 || animating_) return;
    // The screens between leave at once; only the top one is seen going.
    while (stack_.size() > 2) {
        // With A, B, C, D this removes C and then B, leaving A and D for the single pop below.
        auto middle = stack_[stack_.size() - 2];
        stack_.erase(stack_.end() - 2);
        if (auto v = middle->viewIfLoaded()) v->removeFromSuperview();
        middle->removeFromParent();
    }
    popViewController(animated);
}

void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      bool push, bool animated) {
    // Read once, so that the begin calls here and the end calls in finish are made as pairs even
    // if visibility changes in between.
    const bool onScreen = isVisible();
    place(*to);
    auto container = viewIfLoaded();
    auto toView = to->view();
    // A pop uncovers the screen below, so its view must lie under the leaving one.
    if (from && !push) container->insertSubview(toView, 0);
    if (onScreen) {
        if (from) from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    }
    // Shared by the immediate and the animated path. It holds the controller and both screens
    // strongly, so they outlive the animation.
    auto finish = [self = std::static_pointer_cast<NavigationController>(shared_from_this()), from, to, push,
                   onScreen] {
        self->animating_ = false;
        if (from) {
            if (auto v = from->viewIfLoaded()) {
                v->removeFromSuperview();
                // A pushed-over screen stays on the stack; without this it would come back still
                // shifted by the parallax.
                v->setTransform(AffineTransform::identity());
            }
            // After a push the covered screen remains a child; only a popped one gives up its
            // parent.
            if (!push) from->removeFromParent();
        }
        if (onScreen) {
            if (from) from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
    };
    // With no screen to leave or nobody watching, the end state is set at once and animating_
    // stays false.
    if (!animated || !from || !onScreen) {
        finish();
        return;
    }
    animating_ = true;
    transitionStarted();
    const double width = container->bounds().width;
    auto fromView = from->view();
    // What hangs outside the leaving screen (a neighbouring card) must not slide in over the other.
    const bool fromClipped = fromView->clipsToBounds();
    fromView->setClipsToBounds(true);
    // Sets the starting offsets as a jump. At width 390 a push starts the new screen at 390 and
    // sends the old one to -117; a pop starts the lower screen at -117 and sends the top one to
    // 390.
    performWithoutAnimation([&] {
        toView->setTransform(AffineTransform::translation(push ? width : -width * kParallax, 0));
    });
    animate(
        kTransitionSeconds, 0, TimingCurve::easeInOut(),
        [&] {
            toView->setTransform(AffineTransform::identity());
            fromView->setTransform(AffineTransform::translation(push ? -width * kParallax : width, 0));
        },
        [finish, fromView, fromClipped](bool) {
            // The screen's own clipping is put back only once it has stopped moving.
            fromView->setClipsToBounds(fromClipped);
            finish();
            transitionEnded();
        });
}

}  // namespace ui
