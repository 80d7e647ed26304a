#pragma once

#include <functional>
#include <memory>

namespace ui {
class HostWindow;
class Window;
}  // namespace ui

// The application delegate: prepares the application at launch and holds its one window,
// whose first root is the main storyboard's initial scene. Main thread only.
class AppDelegate {
public:
    // Made on first use, never destroyed.
    static AppDelegate& shared();

    // Absent until the launch makes it.
    std::shared_ptr<ui::Window> window;

    // What the platform does at launch: runs `registerClasses` (which makes every controller
    // and view class of the application known to storyboards; the program's own target has
    // it, as it names the screens of every folder), loads the main storyboard, makes the
    // window (shown in `host`, else in a window of its own) with the initial scene as root,
    // runs didFinishLaunching and shows the window. False, with the storyboard's faults on
    // the console, when the storyboard does not load.
    bool launch(const std::function<void()>& registerClasses, ui::HostWindow* host = nullptr);

    // Keeps the screen from dimming or locking while the application runs; answers true.
    bool didFinishLaunching();

private:
    AppDelegate() = default;
};
