/*
 * Brings the application up in a fixed order: class registration, storyboard, window with its
 * root, launch settings, and only then the window on screen. A storyboard that fails to load ends
 * the launch before a window exists.
 */
#include "app/screens/AppDelegate.h"

#include "platform/core/Console.h"
#include "platform/ui/controllers/Application.h"
#include "platform/ui/controllers/PhotoLibraryPrompt.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/storyboard/Storyboard.h"

AppDelegate& AppDelegate::shared() {
    static AppDelegate* delegate = new AppDelegate();
    return *delegate;
}

bool AppDelegate::launch(const std::function<void()>& registerClasses, ui::HostWindow* host) {
    registerClasses();
    // The first save asks for photo-library access with the system-style alert.
    ui::installPhotoLibraryPrompt();
    auto board = ui::Storyboard::named("Main");
    if (!board) {
        for (const auto& fault : board.error()) core::Console::print("❌ " + fault);
        return false;
    }
    window = ui::Window::make(host);
    window->setRootViewController((*board)->instantiateInitialViewController());
    // Runs before the window is shown; its answer is not used, so launch returns true whatever it
    // says.
    didFinishLaunching();
    window->makeKeyAndVisible();
    return true;
}

bool AppDelegate::didFinishLaunching() {
    ui::Application::shared().setIdleTimerDisabled(true);
    return true;
}
