#pragma once

#include <memory>

#include "platform/ui/graphics/Geometry.h"

namespace ui {

class HostWindow;
class View;
class ViewController;

// A screen for one root controller and the controllers presented over it, shown in a host
// window. Lives in shared_ptr. Main thread only.
class Window : public std::enable_shared_from_this<Window> {
public:
    // The phone's safe area (390 × 844 points): the status bar above, the home indicator below.
    static constexpr EdgeInsets kPhoneSafeArea{47, 0, 34, 0};

    // Shows in `host` (kept alive by the caller), or in a window of its own when null.
    static std::shared_ptr<Window> make(HostWindow* host = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HostWindow& host() { return *host_; }
    // The view every controller's view is placed in: the host's root view.
    View& view();

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // Replaces the root at once, without animation; what the old root presented goes too.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // Shows the host window, makes this the application's key window and lets the root appear.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    bool isVisible() const { return visible_; }

    EdgeInsets safeAreaInsets() const { return safeArea_; }
    void setSafeAreaInsets(EdgeInsets insets);

    // The controller shown on top: the last presented one, else the root.
    std::shared_ptr<ViewController> topPresentedViewController() const;

private:
    explicit Window(HostWindow* host);
    std::unique_ptr<HostWindow> owned_;
    HostWindow* host_;
    std::shared_ptr<ViewController> root_;
    bool visible_ = false;
    EdgeInsets safeArea_ = kPhoneSafeArea;
};

}  // namespace ui
