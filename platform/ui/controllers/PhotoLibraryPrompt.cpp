#include "platform/ui/controllers/PhotoLibraryPrompt.h"

#include "platform/core/Console.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/Application.h"
#include "platform/ui/controllers/Window.h"

namespace ui {

void installPhotoLibraryPrompt() {
    media::PhotoLibrary::shared().setPrompt([](media::PhotoAccessLevel, std::function<void(bool)> answer) {
        auto window = Application::shared().keyWindow();
        auto top = window ? window->topPresentedViewController() : nullptr;
        if (!top) {
            // Nobody to ask: no access, the same as a refusal.
            core::Console::print("⚠️ Photo library access asked for without a window; not granted");
            answer(false);
            return;
        }
        auto alert = AlertController::make("“Keepsake” Would Like to Add to your Photos", std::nullopt,
                                           AlertController::Style::alert);
        alert->addAction(AlertAction::make("Don't Allow", AlertAction::Style::normal, [answer](AlertAction&) { answer(false); }));
        alert->addAction(AlertAction::make("Allow", AlertAction::Style::normal, [answer](AlertAction&) { answer(true); }));
        alert->preferredAction = alert->actions().back();
        // Escape refuses, as closing a desktop permission question does.
        alert->escapeKeyAction = alert->actions().front();
        top->presentViewController(alert, true);
        // A prompt that cannot be shown must still answer, or the save would wait forever.
        if (!alert->presentingViewController()) answer(false);
    });
}

}  // namespace ui
