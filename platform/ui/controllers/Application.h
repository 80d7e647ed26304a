#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Window;

// The windows of one screen of the desktop; the application has exactly one.
class WindowScene {
public:
    // The windows made so far that still exist, oldest first.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return key_.lock(); }

private:
    friend class Application;
    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> key_;
};

// The running application: its windows and key window, opening URLs in other applications
// (and "app-settings:" in our own settings sheet), and the idle timer. Main thread only.
class Application {
public:
    // The URL that opens the application's own settings.
    static constexpr const char* kOpenSettingsURLString = "app-settings:";
    using OpenURLOptions = std::map<std::string, std::string>;

    static Application& shared();

    std::vector<std::shared_ptr<Window>> windows() const { return scene_.windows(); }
    std::shared_ptr<Window> keyWindow() const { return scene_.keyWindow(); }
    // The first (and only) connected scene.
    WindowScene& firstConnectedScene() { return scene_; }

    // Opens the URL with the desktop's opener, or our settings sheet for "app-settings:";
    // returns at once. The completion (optional) runs on the main queue with whether it opened.
    void openURL(const std::string& url, const OpenURLOptions& options = {},
                 std::function<void(bool success)> completion = {});
    // Whether something can open the URL: our settings, or a desktop handler for its scheme.
    bool canOpenURL(const std::string& url) const;

    // While disabled the desktop is asked to keep the screen from blanking.
    bool isIdleTimerDisabled() const;
    void setIdleTimerDisabled(bool disabled);

private:
    friend class Window;
    Application() = default;
    void windowCreated(const std::shared_ptr<Window>& window);
    void setKeyWindow(const std::shared_ptr<Window>& window);
    void openSettings(std::function<void(bool)> completion);
    WindowScene scene_;
};

}  // namespace ui
