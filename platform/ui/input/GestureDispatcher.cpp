/*
 * Runs one touch sequence at a time, from begin() through deliver() to finish(). begin() gathers
 * the recognizers from the hit view upwards, and deliver() offers each touch to them before the
 * view. The first to leave the possible state by becoming active or ending becomes the owner, and
 * may take the touches away from the view.
 */
#include "platform/ui/input/GestureDispatcher.h"

#include "platform/core/Clock.h"
#include "platform/ui/controls/Control.h"
#include "platform/ui/view/GestureRecognizer.h"
#include "platform/ui/view/View.h"

namespace ui {
namespace {
// Whether an enabled control lies between the hit view and `upTo` (the hit view included).
bool controlBetween(const View& hit, const View& upTo) {
    // The walk stops short of upTo, so a control never blocks its own recognizers. For a label
    // inside a button inside a scroll view, only the scroll view's yielding recognizers are held
    // back.
    for (const View* v = &hit; v != nullptr && v != &upTo; v = v->superview()) {
        if (auto* control = dynamic_cast<const Control*>(v); control && control->isEnabled()) return true;
    }
    return false;
}
}  // namespace

void GestureDispatcher::begin(std::shared_ptr<View> hit) {
    // A sequence that never ended (its release was lost) is cancelled for its view.
    if (view_ && !viewCancelled_) {
        Touch cancel = last_;
        cancel.phase = Touch::Phase::cancelled;
        view_->touchesCancelled(cancel);
    }
    // Comes after the cancel, since it drops the view and the old recognizers.
    finish();
    view_ = std::move(hit);
    if (!view_) return;
    for (View* v = view_.get(); v != nullptr; v = v->superview()) {
        for (const auto& g : v->gestureRecognizers()) {
            if (!g->isEnabled()) continue;
            if (g->yieldsToControls() && controlBetween(*view_, *v)) continue;
            g->reset();
            recognizers_.push_back(g);
        }
    }
}

void GestureDispatcher::deliver(Touch touch) {
    if (!view_) return;
    touch.timestamp = core::Clock::now();
    // Kept so that begin() can cancel a lost sequence at its last known position.
    last_ = touch;
    // Keep everything alive while actions and views run; they may rebuild the tree.
    const auto view = view_;
    const auto recognizers = recognizers_;
    for (const auto& g : recognizers) {
        if (g->isFinished() || !g->isEnabled()) continue;
        if (owner_ && owner_ != g) continue;
        const bool wasPossible = g->state() == GestureRecognizer::State::possible;
        g->handle(touch);
        // Only a change made by this very touch counts as taking the sequence.
        const bool took = wasPossible && (g->isActive() || g->state() == GestureRecognizer::State::ended);
        if (took && !owner_) {
            owner_ = g;
            for (const auto& other : recognizers) {
                if (other != g) other->fail();
            }
        }
    }
    if (owner_ && owner_->cancelsTouchesInView() && !viewCancelled_) {
        // Ensures the view is cancelled once; the sequence's remaining touches then skip it.
        viewCancelled_ = true;
        Touch cancel = touch;
        cancel.phase = Touch::Phase::cancelled;
        view->touchesCancelled(cancel);
    }
    if (!viewCancelled_) {
        switch (touch.phase) {
            case Touch::Phase::began: view->touchesBegan(touch); break;
            case Touch::Phase::moved: view->touchesMoved(touch); break;
            case Touch::Phase::ended: view->touchesEnded(touch); break;
            case Touch::Phase::cancelled: view->touchesCancelled(touch); break;
        }
    }
    if (touch.phase == Touch::Phase::ended || touch.phase == Touch::Phase::cancelled) finish();
}

void GestureDispatcher::finish() {
    for (const auto& g : recognizers_) {
        // Recognizers still undecided are failed before being reset for their next sequence.
        g->fail();
        g->reset();
    }
    recognizers_.clear();
    owner_.reset();
    view_.reset();
    viewCancelled_ = false;
}

}  // namespace ui
