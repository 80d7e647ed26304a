#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/backend/Records.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/View.h"

// The full-screen promotion of another application from the configuration's `moveApp`: icon,
// name, subtitle, title, description, "Download Now", "Don't Show Again" and a close button.
// Its look is the interface file "MTPromoteView". Main thread only.
class MTPromoteView : public ui::View {
public:
    static constexpr double kShowSeconds = 0.2;
    static constexpr double kCloseSeconds = 0.1;
    static constexpr double kHiddenScale = 1.1;
    static constexpr const char* kCONTENT_XIB_NAME = "MTPromoteView";
    // The user-defaults flag that hides the promotion with this `dontShowID` for good.
    static std::string dontShowKey(const std::string& dontShowID) { return "ds-" + dontShowID; }

    // Makes the overlay for `currentVC`: loads the interface file and fills it from the
    // configuration's `moveApp`. The overlay keeps `cancelAction` until it is removed and freed;
    // `currentVC`, whose view owns the overlay, it holds weakly.
    static std::shared_ptr<MTPromoteView> create(std::shared_ptr<ui::ViewController> currentVC,
                                                 std::function<void()> cancelAction);
    // An empty view, for the class registry, which makes its classes without arguments; the
    // interface file connects its actions only to an owner that already lives in a shared_ptr.
    MTPromoteView() = default;

    std::shared_ptr<ui::View> contentView;
    std::weak_ptr<ui::View> containerView;
    std::weak_ptr<ui::ImageView> imgViewIcon;
    std::weak_ptr<ui::Label> lblAppTitle;
    std::weak_ptr<ui::Label> lblAppSubtitle;
    std::weak_ptr<ui::Label> lblTitle;
    std::weak_ptr<ui::Label> lblDescription;
    std::weak_ptr<ui::Button> btnPrimary;
    std::weak_ptr<ui::Button> btnSecondary;
    std::weak_ptr<ui::Button> btnClose;
    std::weak_ptr<ui::ViewController> currentVC;
    std::function<void()> cancelAction;

    // Shrinks and fades the content out (0.1 s), removes the overlay, gives the navigation
    // controller its edge swipe back, then runs `followUp`.
    void close(std::function<void()> followUp);

    void btnPrimaryAct();
    void btnSecondaryAct();
    void btnCloseAct();

private:
    static void registerClass();
    void commonInit();
    void configure(const MoveApp& moveApp);
    // The root view of the interface file, kept by its outlet until it joins the overlay.
    std::weak_ptr<ui::View> contentOutlet;
};

// Lays the promotion over the controller's view, fading it in from 1.1 times its size, and
// turns off the edge swipe back of the controller's navigation controller while it shows.
// `onClose` runs after the close button has taken the overlay away.
void showPromoteView(const std::shared_ptr<ui::ViewController>& screen, std::function<void()> onClose);
