/*
 * Ties one root controller to a host window and passes visibility, safe area and unhandled keys on
 * to the controllers. Replacing the root and becoming visible send matching begin and end
 * appearance calls, but only while the window is visible. Presented controllers are reached by
 * following the chain that starts at the root.
 */
#include "platform/ui/controllers/Window.h"

#include "platform/ui/controllers/Application.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/host/HostWindow.h"

namespace ui {

std::shared_ptr<Window> Window::make(HostWindow* host) {
    auto window = std::shared_ptr<Window>(new Window(host));
    Application::shared().windowCreated(window);
    // The handler is stored in the host, which the window may own; a strong reference would keep
    // both alive forever.
    std::weak_ptr<Window> weak = window;
    window->host_->unhandledKey = [weak](const KeyPress& key) {
        auto self = weak.lock();
        if (!self) return false;
        auto top = self->topPresentedViewController();
        return top && top->handleKey(key);
    };
    return window;
}

Window::Window(HostWindow* host) {
    if (host == nullptr) {
        owned_ = std::make_unique<HostWindow>();
        host = owned_.get();
    }
    host_ = host;
}

Window::~Window() {
    // A host passed in by the caller can live on, so it must not keep this window's handler.
    host_->unhandledKey = {};
    // A host that outlives the window shows nothing of it.
    for (auto c = root_; c; c = c->presentedViewController()) {
        if (auto v = c->viewIfLoaded()) v->removeFromSuperview();
    }
}

View& Window::view() { return host_->rootView(); }

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == root_) return;
    auto old = std::move(root_);
    root_ = std::move(controller);
    // Loaded before anything moves, as a controller's view always is.
    if (root_) root_->view();
    if (old) {
        old->removePresentedChain();
        // Calls on a visible window interleave: the old root begins to disappear, the new one
        // begins to appear, then the old ends before the new.
        if (visible_) old->beginAppearanceTransition(false, false);
    }
    if (root_) {
        root_->removeFromParent();
        root_->window_ = weak_from_this();
        auto v = root_->view();
        v->setFrame(view().bounds());
        v->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
        view().insertSubview(v, 0);
        if (visible_) root_->beginAppearanceTransition(true, false);
    }
    if (old) {
        if (old->viewIfLoaded()) old->viewIfLoaded()->removeFromSuperview();
        if (visible_) old->endAppearanceTransition();
        old->window_.reset();
    }
    if (root_ && visible_) root_->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
    Application::shared().setKeyWindow(shared_from_this());
    host_->show();
    // A repeated call still makes the window key and shows the host, but the root gets no second
    // appearance.
    if (visible_) return;
    visible_ = true;
    if (root_) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

void Window::setSafeAreaInsets(EdgeInsets insets) {
    safeArea_ = insets;
    // Presented controllers are not children of the root, so its own update does not reach them.
    for (auto c = root_; c; c = c->presentedViewController()) c->updateSafeArea();
}

std::shared_ptr<ViewController> Window::topPresentedViewController() const {
    auto top = root_;
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

}  // namespace ui
