#pragma once

#include <functional>
#include <vector>

#include "platform/ui/view/View.h"

namespace ui {

enum class ControlEvent {
    touchDown,
    touchUpInside,
    touchUpOutside,
    valueChanged,
    editingDidBegin,
    editingChanged,
    editingDidEnd,
    editingDidEndOnExit,
    primaryActionTriggered,
};

// A view that tracks a touch, shows a pressed state and sends events to its actions.
class Control : public View {
public:
    using Action = std::function<void()>;

    Control() = default;

    // Adds an action for an event; returns its handle.
    int addAction(ControlEvent event, Action action);
    void removeAction(int handle);
    // Runs the actions of the event, in the order they were added.
    void sendActions(ControlEvent event);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    // Whether a touch at this window point still counts as inside (with a margin, as fingers drift).
    bool touchInside(const Touch& touch) const;
    virtual void stateChanged() { setNeedsDisplay(); }
    // A tap is the primary action of most controls; a text field's is Return.
    virtual bool tapIsPrimaryAction() const { return true; }

private:
    struct Entry {
        int handle;
        ControlEvent event;
        Action action;
    };
    std::vector<Entry> actions_;
    int nextHandle_ = 1;
    bool enabled_ = true, highlighted_ = false, selected_ = false, tracking_ = false;
};

}  // namespace ui
