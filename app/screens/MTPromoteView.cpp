/*
 * Shows the configured promotion as an overlay and takes it away again. showPromoteView calls
 * create, which loads the interface file and fills its outlets, then adds the overlay to the
 * screen and animates it in. The three button actions go through close, each handing it a
 * follow-up that runs once the overlay is off the screen. The texts and the button actions read
 * the shared configuration at the moment they run. Showing turns the navigation controller's edge
 * swipe off and close turns it on again, so the two belong together.
 */
#include "app/screens/MTPromoteView.h"

#include <QByteArray>

#include "app/backend/Globals.h"
#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Url.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/UrlSession.h"
#include "platform/ui/controllers/Application.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/storyboard/ClassRegistry.h"
#include "platform/ui/storyboard/InterfaceFile.h"
#include "platform/ui/view/Animation.h"

// The strings are the names by which the interface file finds its class, outlets and actions; one
// that differs from the file leaves that connection unmade. Must run before the file is loaded.
void MTPromoteView::registerClass() {
    ui::ClassRegistry::shared()
        .view<MTPromoteView>("MTPromoteView")
        .outlet("contentView", &MTPromoteView::contentOutlet)
        .outlet("containerView", &MTPromoteView::containerView)
        .outlet("imgViewIcon", &MTPromoteView::imgViewIcon)
        .outlet("lblAppTitle", &MTPromoteView::lblAppTitle)
        .outlet("lblAppSubtitle", &MTPromoteView::lblAppSubtitle)
        .outlet("lblTitle", &MTPromoteView::lblTitle)
        .outlet("lblDescription", &MTPromoteView::lblDescription)
        .outlet("btnPrimary", &MTPromoteView::btnPrimary)
        .outlet("btnSecondary", &MTPromoteView::btnSecondary)
        .outlet("btnClose", &MTPromoteView::btnClose)
        .action("btnPrimaryAct:", &MTPromoteView::btnPrimaryAct)
        .action("btnSecondaryAct:", &MTPromoteView::btnSecondaryAct)
        .action("btnCloseAct:", &MTPromoteView::btnCloseAct);
}

namespace {

// Fetches the icon and shows it unless the image view has gone meanwhile.
void loadIcon(const std::shared_ptr<ui::ImageView>& imageView, const std::optional<std::string>& address) {
    const auto url = address ? core::Url::parse(*address) : std::nullopt;
    if (!url) return;
    // The image view is held weakly, so a slow download does not keep a closed promotion's view
    // alive. A failed download or undecodable data leaves the image as it was.
    auto task = net::UrlSession::shared().dataTask(
        *url, [weak = std::weak_ptr<ui::ImageView>(imageView)](std::optional<std::string> data,
                                                             std::optional<net::UrlResponse>,
                                                             std::optional<net::UrlError>) {
            if (!data) return;
            // The view is locked and changed on the main queue, since the reply may arrive on
            // another thread.
            core::MainQueue::async([weak, data = std::move(*data)] {
                auto view = weak.lock();
                if (!view) return;
                if (auto image = ui::Image::fromData(QByteArray(data.data(), static_cast<qsizetype>(data.size())))) {
                    view->setImage(std::move(image));
                }
            });
        });
    task->resume();
}

ui::NavigationController* navigationOf(const std::shared_ptr<ui::ViewController>& controller) {
    return controller ? controller->navigationController() : nullptr;
}

// Gives an empty MoveApp when the configuration has none, so callers need no null check and just
// find absent fields. The result refers to the live configuration: use it at once and do not keep
// it across a configuration change.
const MoveApp& configuredMoveApp() {
    static const MoveApp none;
    const auto& moveApp = Globals::shared().conf.moveApp;
    return moveApp ? *moveApp : none;
}

}  // namespace

std::shared_ptr<MTPromoteView> MTPromoteView::create(std::shared_ptr<ui::ViewController> currentVC,
                                                     std::function<void()> cancelAction) {
    // The overlay must be owned by a shared_ptr before commonInit runs, because the loading
    // connects actions to it; this is why the work is not done in the constructor.
    auto overlay = std::make_shared<MTPromoteView>();
    overlay->currentVC = std::move(currentVC);
    overlay->cancelAction = std::move(cancelAction);
    overlay->commonInit();
    return overlay;
}

void MTPromoteView::commonInit() {
    // A function-local static runs registerClass once, at the first overlay, however many are
    // made.
    static const bool registered = (registerClass(), true);
    (void)registered;
    // The loaded views stay alive through `loaded` until the content view takes them in.
    auto loaded = ui::InterfaceFile::load(kCONTENT_XIB_NAME, ui::OutletOwner{nullptr, this});
    // A failed load is only logged. The outlets are then empty, and the code below skips each one
    // that does not lock.
    if (!loaded) {
        for (const auto& fault : loaded.error()) core::Console::print("❌ " + fault);
    }
    contentView = contentOutlet.lock();
    if (contentView) {
        addSubview(contentView);
        // The overlay has not been given its frame yet; the resizing mask lets the content follow
        // when showPromoteView sets it.
        contentView->setFrame(bounds());
        contentView->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
    }
    if (auto primary = btnPrimary.lock()) primary->setTitle("Download Now", ui::ControlState::normal);
    if (auto secondary = btnSecondary.lock()) secondary->setTitle("Don't Show Again", ui::ControlState::normal);
    core::Console::print("initedFullsize");
    configure(configuredMoveApp());
}

void MTPromoteView::configure(const MoveApp& moveApp) {
    if (auto icon = imgViewIcon.lock()) loadIcon(icon, moveApp.appIconURL);
    // Pairs each label with a pointer to its optional text; the pointers are used within this call
    // alone. An absent text empties the label, so no placeholder from the interface file stays.
    const std::pair<std::weak_ptr<ui::Label>, const std::optional<std::string>*> texts[] = {
        {lblAppTitle, &moveApp.appName},
        {lblAppSubtitle, &moveApp.appSubtitle},
        {lblTitle, &moveApp.title},
        {lblDescription, &moveApp.description},
    };
    for (const auto& [outlet, text] : texts) {
        if (auto label = outlet.lock()) label->setText(text->value_or(""));
    }
    // Hides the button for an ID that is present but empty. With no ID at all it stays, and a tap
    // then closes the overlay without storing a flag.
    if (auto secondary = btnSecondary.lock()) secondary->setHidden(moveApp.dontShowID && moveApp.dontShowID->empty());
}

void MTPromoteView::close(std::function<void()> followUp) {
    auto content = contentView;
    // Only the content is animated, scaled up to 1.1 times its size while it fades to nothing; the
    // overlay itself goes in the completion. The completion ignores its flag, so removal, edge
    // swipe and follow-up also happen when the animation is cut short.
    ui::animate(
        kCloseSeconds,
        [content] {
            if (!content) return;
            content->setTransform(ui::AffineTransform::scale(kHiddenScale, kHiddenScale));
            content->setAlpha(0);
        },
        // Keeps the overlay alive until it has left the screen and its follow-up has run.
        [self = std::static_pointer_cast<MTPromoteView>(shared_from_this()), followUp = std::move(followUp)](bool) {
            self->removeFromSuperview();
            if (auto* navigation = navigationOf(self->currentVC.lock())) {
                navigation->interactivePopGestureRecognizer().setEnabled(true);
            }
            if (followUp) followUp();
        });
}

void MTPromoteView::btnPrimaryAct() {
    close([] {
        const auto& appURL = configuredMoveApp().appURL;
        // Parsed first, so a malformed address just closes the promotion.
        if (appURL && core::Url::parse(*appURL)) ui::Application::shared().openURL(*appURL);
    });
}

void MTPromoteView::btnSecondaryAct() {
    close([] {
        const auto& dontShowID = configuredMoveApp().dontShowID;
        // An ID of "abc" sets the flag "ds-abc".
        if (dontShowID) core::UserDefaults::standard().setFlag(dontShowKey(*dontShowID), true);
    });
}

void MTPromoteView::btnCloseAct() {
    // The follow-up takes its own copy of the action. The other two buttons do not run
    // cancelAction.
    close([action = cancelAction] {
        if (action) action();
    });
}

void showPromoteView(const std::shared_ptr<ui::ViewController>& screen, std::function<void()> onClose) {
    auto overlay = MTPromoteView::create(screen, std::move(onClose));
    ui::Rect screenBounds = screen->view()->bounds();
    // Prefers the window's size to the view's, so the overlay spans the whole window even if the
    // screen's view is smaller.
    if (auto* window = screen->window()) screenBounds = window->view().bounds();
    overlay->setFrame({0, 0, screenBounds.width, screenBounds.height});
    // A window resized while it shows stays covered, its card in the middle.
    overlay->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
    // Its card floats over the screen, so it draws at the elevated level.
    overlay->setInterfaceLevel(ui::InterfaceLevel::elevated);
    // The hidden state is set before the overlay joins the view, so it is not seen at full opacity
    // before the fade. The frame comes earlier, while the transform is still the identity, so it
    // means the unscaled size.
    overlay->setTransform(ui::AffineTransform::scale(MTPromoteView::kHiddenScale, MTPromoteView::kHiddenScale));
    overlay->setAlpha(0);
    screen->view()->addSubview(overlay);
    if (auto* navigation = navigationOf(screen)) navigation->interactivePopGestureRecognizer().setEnabled(false);
    ui::animate(MTPromoteView::kShowSeconds, [overlay] {
        overlay->setAlpha(1);
        overlay->setTransform(ui::AffineTransform::identity());
    });
}
