#pragma once

#include <memory>
#include <vector>

#include "platform/ui/view/Event.h"

namespace ui {

class GestureRecognizer;
class View;

// Hands one touch sequence to the gesture recognizers of the touched view and its ancestors
// (deepest first), then to the view itself unless a recognizer that took the sequence cancels
// touches in its view. Only one recognizer takes a sequence: when one begins (or, for a tap, is
// recognized), the others fail. Touches are stamped with core::Clock time. The window owns one.
class GestureDispatcher {
public:
    // Starts a sequence on the view that was hit.
    void begin(std::shared_ptr<View> hit);
    // Delivers one touch of the sequence; the sequence ends with an ended or cancelled touch.
    void deliver(Touch touch);

private:
    void finish();
    std::shared_ptr<View> view_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::shared_ptr<GestureRecognizer> owner_;
    bool viewCancelled_ = false;
    Touch last_;
};

}  // namespace ui
