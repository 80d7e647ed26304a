// The Driver's view of controllers: what is on top, its alert, and the transitions.
#include <algorithm>

#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/Application.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/TabBarController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/testing/Driver.h"

namespace ui::testing {
namespace {
constexpr double kFrame = 1.0 / 60.0;
// No transition of the layer takes this long; a longer wait means one never ends.
constexpr double kTransitionLimitSeconds = 5;
}  // namespace

// Walks down from the topmost presented controller of the key window, one container per pass. A
// tab bar whose selected tab is a navigation stack takes two steps and yields the stack's top
// screen. A container without a child is returned itself; no key window gives null.
std::shared_ptr<ViewController> Driver::topViewController() {
    auto window = Application::shared().keyWindow();
    auto top = window ? window->topPresentedViewController() : nullptr;
    while (top) {
        if (auto* tabs = dynamic_cast<TabBarController*>(top.get()); tabs && tabs->selectedViewController()) {
            top = tabs->selectedViewController();
        } else if (auto* nav = dynamic_cast<NavigationController*>(top.get()); nav && nav->topViewController()) {
            top = nav->topViewController();
        } else {
            break;
        }
    }
    return top;
}

// Doesn't descend into containers: the result is null unless the topmost presented controller is
// itself an alert.
std::shared_ptr<AlertController> Driver::topAlert() {
    auto window = Application::shared().keyWindow();
    return std::dynamic_pointer_cast<AlertController>(window ? window->topPresentedViewController() : nullptr);
}

bool Driver::tapAlertAction(std::string_view title) {
    auto alert = topAlert();
    if (!alert) return false;
    for (const auto& button : alert->actionButtons()) {
        if (button->currentTitle() == title) {
            // Only the first button with a matching title is tapped. The dismissal may still be
            // running on return, so follow with finishTransitions when the next step needs it
            // finished.
            tap(*button);
            return true;
        }
    }
    return false;
}

void Driver::finishTransitions() {
    runUntilIdle();
    // Small steps let work queued by one frame run before the next. The limit ends the loop after
    // about 300 steps, without an error.
    for (double waited = 0; ViewController::transitionsInFlight() > 0 && waited < kTransitionLimitSeconds;
         waited += kFrame) {
        advance(kFrame);
    }
    runUntilIdle();
}

}  // namespace ui::testing
