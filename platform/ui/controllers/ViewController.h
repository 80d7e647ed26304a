#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/graphics/Geometry.h"
#include "platform/ui/view/View.h"

namespace ui {

class NavigationController;
class TabBarController;
class Storyboard;
class Window;

enum class ModalPresentationStyle {
    // Covers the screen; the presenter's view leaves the window and disappears.
    fullScreen,
    // Covers the screen; the presenter stays beneath, visible, and gets no appearance calls.
    overFullScreen,
};

enum class ModalTransitionStyle { coverVertical, crossDissolve };

// A tab's title and symbol, shown by the tab bar of the controller's tab bar controller.
struct TabBarItem {
    std::string title;
    std::string image;  // a symbol name, see Image::systemNamed
};

// Manages one view and its appearance: loads it on first use (from a storyboard scene or in
// code), calls the appearance methods around every change of what is on screen, presents and
// dismisses other controllers modally, and holds child controllers. Main thread only.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    static constexpr double kPresentationSeconds = 0.3;

    ViewController();
    virtual ~ViewController();
    // Makes a controller whose last release, should it happen on another thread, is carried
    // over to the main thread, where its views may be torn down.
    template <class T = ViewController, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T* controller) { destroyOnMainThread(controller); });
    }
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loaded on first use: loadView, then viewDidLoad once.
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    std::shared_ptr<View> viewIfLoaded() const { return view_; }
    // Installs the view a loader built; viewDidLoad follows on the next view() call.
    void setView(std::shared_ptr<View> view);

    // Makes the view: the storyboard scene's, else a plain view with the system background.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool) {}
    virtual void viewDidAppear(bool) {}
    virtual void viewWillDisappear(bool) {}
    virtual void viewDidDisappear(bool) {}

    // Whether the view is on screen now (between viewDidAppear and viewWillDisappear).
    bool isVisible() const { return appearance_ == Appearance::shown; }

    // Presents `controller` over the screen. The presenter is the outermost container of this
    // controller; one that already presents something refuses with a console line. The
    // completion runs after the presented controller's viewDidAppear.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this controller presents, or, when it presents nothing, this controller
    // (or the presented container it sits in). The completion runs after viewDidDisappear.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const;

    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::fullScreen;
    ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::coverVertical;

    // Containment.
    std::shared_ptr<ViewController> parent() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
    void addChild(std::shared_ptr<ViewController> child);
    void removeFromParent();
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    // The storyboard that made this controller, if any; the controller keeps it.
    std::shared_ptr<Storyboard> storyboard() const { return storyboard_; }
    void setStoryboard(std::shared_ptr<Storyboard> storyboard) { storyboard_ = std::move(storyboard); }
    // What loadView builds the view with instead of a plain view (a storyboard scene).
    void setViewLoader(std::function<std::shared_ptr<View>(ViewController&)> loader) { viewLoader_ = std::move(loader); }
    TabBarItem tabBarItem;
    std::string title;

    // Resigns the first responder inside this controller's view.
    bool endEditing();
    // A key that no view took, offered to the controller on top; returns whether it was used.
    virtual bool handleKey(const KeyPress&) { return false; }

    // The parts of the view that bars and the screen's edges cover.
    EdgeInsets safeAreaInsets() const;
    // A view inside the view, kept to the safe area, for constraints.
    std::shared_ptr<View> safeAreaGuide();

    // The window that shows this controller, found through its parents and presenters.
    Window* window() const;

    // Appearance forwarding, for containers and windows: each call moves the controller (and
    // its shown children) one step; duplicated steps are ignored.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // How many presentations, dismissals, pushes and pops are animating now.
    static int transitionsInFlight();

protected:
    // The children that are on screen when this controller is; default all of them.
    virtual std::vector<std::shared_ptr<ViewController>> shownChildren() const { return children_; }
    // The safe area a child gets; default this controller's own.
    virtual EdgeInsets safeAreaForChild(const ViewController& child) const;
    // Animates the presented view in (or out, when presenting is false), then calls done.
    virtual void animatePresentation(bool presenting, bool animated, std::function<void()> done);
    // Places the guide again; containers call it on children when their bars move.
    void updateSafeArea();
    static void transitionStarted();
    static void transitionEnded();

private:
    friend class Window;
    static void destroyOnMainThread(ViewController* controller);
    enum class Appearance { hidden, appearing, shown, disappearing };
    ViewController* presentationRoot();
    // Takes the controllers presented above this one off the screen at once.
    void removePresentedChain();

    std::shared_ptr<View> view_;
    bool didLoad_ = false;
    Appearance appearance_ = Appearance::hidden;
    bool appearanceAnimated_ = false;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::shared_ptr<Storyboard> storyboard_;
    std::function<std::shared_ptr<View>(ViewController&)> viewLoader_;
    std::weak_ptr<Window> window_;
    std::shared_ptr<View> safeArea_;
    bool transitioning_ = false;
};

}  // namespace ui
