/*
 * Keeps weak references to the windows and the key window, and routes URLs: the exact settings URL
 * goes to a sheet on the key window, any other to the desktop's opener. The idle timer has no
 * state here and is passed straight to the screen saver inhibitor. The settings sheet can only
 * appear once setKeyWindow has named a window that is still alive.
 */
#include "platform/ui/controllers/Application.h"

#include <algorithm>

#include "platform/core/MainQueue.h"
#include "platform/services/ScreenSaverInhibitor.h"
#include "platform/services/UrlOpener.h"
#include "platform/ui/controllers/AppSettingsViewController.h"
#include "platform/ui/controllers/Window.h"

namespace ui {

std::vector<std::shared_ptr<Window>> WindowScene::windows() const {
    std::vector<std::shared_ptr<Window>> list;
    for (const auto& w : windows_) {
        if (auto window = w.lock()) list.push_back(std::move(window));
    }
    return list;
}

Application& Application::shared() {
    // Never deleted, so the `this` captured by queued blocks stays valid until the process ends.
    static Application* application = new Application();
    return *application;
}

void Application::windowCreated(const std::shared_ptr<Window>& window) {
    auto& list = scene_.windows_;
    // Windows are held weakly and leave no notice when they die, so dead entries are dropped here
    // before the list grows.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
    list.push_back(window);
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window) { scene_.key_ = window; }

void Application::openURL(const std::string& url, const OpenURLOptions&, std::function<void(bool)> completion) {
    if (url == kOpenSettingsURLString) {
        openSettings(std::move(completion));
        return;
    }
    services::UrlOpener::shared().open(url, std::move(completion));
}

bool Application::canOpenURL(const std::string& url) const {
    return url == kOpenSettingsURLString || services::UrlOpener::shared().canOpen(url);
}

void Application::openSettings(std::function<void(bool)> completion) {
    // Queued like the desktop's opener, so the caller's turn ends before the sheet appears.
    core::MainQueue::async([this, completion = std::move(completion)] {
        auto window = keyWindow();
        auto top = window ? window->topPresentedViewController() : nullptr;
        // False without a key window or when the top controller is already presenting; the
        // completion then gets false and no sheet appears.
        const bool shown = top && !top->presentedViewController();
        if (shown) top->presentViewController(std::make_shared<AppSettingsViewController>(), true);
        if (completion) completion(shown);
    });
}

bool Application::isIdleTimerDisabled() const { return services::ScreenSaverInhibitor::shared().isInhibited(); }

void Application::setIdleTimerDisabled(bool disabled) { services::ScreenSaverInhibitor::shared().setInhibited(disabled); }

}  // namespace ui
