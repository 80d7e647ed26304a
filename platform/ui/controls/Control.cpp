/*
 * Keeps a control's list of actions, runs them when events are sent, and turns touches into state
 * and events. A touch is followed from touchesBegan through tracking_, which decides whether its
 * end counts. The state setters call stateChanged only on a real change, so subclasses can react
 * there.
 */
#include "platform/ui/controls/Control.h"

#include <algorithm>

namespace ui {
namespace {
// How far outside its bounds a dragged touch still counts as inside the control.
constexpr double kTouchSlop = 70;
}  // namespace

int Control::addAction(ControlEvent event, Action action) {
    // Handles count up from 1 and are not reused, so an old handle can't remove a newer action.
    actions_.push_back({nextHandle_, event, std::move(action)});
    return nextHandle_++;
}

void Control::removeAction(int handle) {
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [&](const Entry& e) { return e.handle == handle; }),
                   actions_.end());
}

void Control::sendActions(ControlEvent event) {
    // Keep the control alive and the list stable while actions run; they may remove it.
    auto keep = shared_from_this();
    // An action removed by an earlier one in the same send still runs from this copy, and one
    // added waits for the next send.
    std::vector<Action> due;
    for (const auto& e : actions_) {
        if (e.event == event) due.push_back(e.action);
    }
    for (auto& action : due) action();
}

void Control::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    stateChanged();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    stateChanged();
}

void Control::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    stateChanged();
}

bool Control::touchInside(const Touch& touch) const {
    const Point p = convertPointFrom(touch.locationInWindow, nullptr);
    // A negative inset grows the box: with a left edge at 0, a touch at x = -60 is inside, one at
    // -80 is not.
    return bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
}

void Control::touchesBegan(const Touch&) {
    if (!enabled_) return;
    tracking_ = true;
    setHighlighted(true);
    sendActions(ControlEvent::touchDown);
}

void Control::touchesMoved(const Touch& touch) {
    if (tracking_) setHighlighted(touchInside(touch));
}

void Control::touchesEnded(const Touch& touch) {
    if (!tracking_) return;
    // Tracking and highlight are cleared before the actions run, so they see the control already
    // released.
    tracking_ = false;
    setHighlighted(false);
    const bool inside = touchInside(touch);
    sendActions(inside ? ControlEvent::touchUpInside : ControlEvent::touchUpOutside);
    if (inside && tapIsPrimaryAction()) sendActions(ControlEvent::primaryActionTriggered);
}

void Control::touchesCancelled(const Touch&) {
    tracking_ = false;
    setHighlighted(false);
}

}  // namespace ui
