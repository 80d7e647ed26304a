/*
 * Runs the search screen: it keeps the clear and paste buttons in step with the text field, shows
 * the launch prompts, and turns the field's text into a promotion alert or a server lookup. The
 * find button and the return key both end in findPost, which checks the promotions first and posts
 * a request only when none matches. The prompts form a chain in which the update check follows the
 * move-app promotion or takes its place. Handlers that stay attached to views hold the screen
 * weakly, while queued calls and the lookup keep it alive until they have run.
 */
#include "app/screens/FindVC.h"

#include "app/backend/Globals.h"
#include "app/backend/NetworkManager.h"
#include "app/backend/Reachability.h"
#include "app/screens/EmailHelper.h"
#include "app/screens/LoadingManager.h"
#include "app/screens/LookupResultHandling.h"
#include "app/screens/MTPromoteView.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/core/Url.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/Application.h"
#include "platform/ui/controllers/TabBarController.h"
#include "platform/ui/storyboard/ClassRegistry.h"
#include "platform/ui/view/GestureRecognizer.h"

namespace {

// Opens the link in the desktop's handler when it forms a valid URL; else nothing happens.
void openLink(const std::string& link) {
    if (core::Url::parse(link)) ui::Application::shared().openURL(link);
}

}  // namespace

// Works only while a shared_ptr owns the screen, so it must not be called from a constructor;
// shared_from_this would throw there.
std::shared_ptr<FindVC> FindVC::self() { return std::static_pointer_cast<FindVC>(shared_from_this()); }

void FindVC::viewDidLoad() {
    BannerVC::viewDidLoad();
    if (auto field = textField.lock()) {
        field->delegate = std::static_pointer_cast<ui::TextFieldDelegate>(self());
        // The weak pointer avoids a cycle: the screen's view tree holds the field, and the field
        // holds this handler.
        field->addAction(ui::ControlEvent::editingChanged, [weak = std::weak_ptr<FindVC>(self())] {
            if (auto screen = weak.lock()) screen->textFieldDidEditing();
        });
    }
    view()->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak = std::weak_ptr<FindVC>(self())](ui::TapGestureRecognizer&) {
            if (auto screen = weak.lock()) screen->dismissKeyboard();
        }));
    showLaunchPrompts();
}

void FindVC::viewWillAppear(bool animated) {
    BannerVC::viewWillAppear(animated);
    // Sets both buttons before the user has typed anything, when no editing event has come yet.
    updateInputButtons();
}

void FindVC::showLaunchPrompts() {
    const auto& moveApp = Globals::shared().conf.moveApp;
    // An absent flag counts as false, so the promotion needs both flags present and true.
    if (moveApp && moveApp->show.value_or(false) && moveApp->showToAllUsers.value_or(false)) {
        // After this turn of the main loop, once the view has finished loading.
        core::MainQueue::async([screen = self()] { screen->showMovePrompt(); });
        return;
    }
    // Also after this turn: while the view loads the screen is not yet in a window, and an
    // alert presented then would never show.
    core::MainQueue::async([screen = self()] { screen->checkForUpdate(); });
}

void FindVC::showMovePrompt() {
    const auto& moveApp = Globals::shared().conf.moveApp;
    // The choice is stored per promotion: the identifier "7" is looked up under "ds-7", so a
    // promotion with a new identifier shows again. One without an identifier cannot be silenced
    // this way.
    if (moveApp && moveApp->dontShowID &&
        core::UserDefaults::standard().boolForKey("ds-" + *moveApp->dontShowID)) {
        checkForUpdate();
        return;
    }
    auto* tabs = tabBarController();
    // Without a tab bar controller there is nothing to cover, and the chain ends here with no
    // update check either.
    if (tabs == nullptr) return;
    // The update check waits in the callback so that its alert does not compete with the
    // promotion.
    showPromoteView(tabs->shared_from_this(), [weak = std::weak_ptr<FindVC>(self())] {
        if (auto screen = weak.lock()) screen->checkForUpdate();
    });
}

void FindVC::checkForUpdate() {
    const auto& lastVersion = Globals::shared().conf.lastVersion;
    // Compares for equality, not for order: with "2.1" configured, both "2.0" and "2.2" bring up
    // the alert. A missing or empty configured version means no alert.
    if (!lastVersion || lastVersion->empty() || *lastVersion == Globals::shared().appVersion) return;
    auto alert = ui::AlertController::make("Update Available", "Please update the app to use the new features.",
                                           ui::AlertController::Style::alert);
    alert->addAction(
        ui::AlertAction::make("Update", ui::AlertAction::Style::normal, [](ui::AlertAction&) { openAppStorePage(); }));
    alert->addAction(ui::AlertAction::make("Cancel", ui::AlertAction::Style::cancel));
    presentViewController(alert, true);
}

void FindVC::dismissKeyboard() { view()->endEditing(); }

bool FindVC::textFieldShouldReturn(ui::TextField&) {
    findPost();
    return true;
}

void FindVC::updateInputButtons() {
    auto field = textField.lock();
    // A missing field counts as empty. The two buttons get opposite states, so one of them shows
    // at a time.
    const bool empty = !field || field->text().empty();
    if (auto clear = clearButton.lock()) clear->setHidden(empty);
    if (auto paste = pasteButton.lock()) paste->setHidden(!empty);
}

void FindVC::textFieldDidEditing() { updateInputButtons(); }

void FindVC::findButtonAction() { findPost(); }

void FindVC::pasteButtonAction() {
    // A clipboard without text empties the field, which leaves the paste button showing. The
    // buttons are then updated directly, without relying on an editing event from setText.
    if (auto field = textField.lock()) field->setText(services::Pasteboard::general().string().value_or(""));
    updateInputButtons();
}

void FindVC::clearButtonAction() {
    if (auto field = textField.lock()) field->setText("");
    updateInputButtons();
}

void FindVC::mailButtonAction() {
    // The empty link makes the mail fall back to the clipboard when that holds something relevant.
    EmailHelper::shared().sendFeedback(shared_from_this(), FeedbackKind::general, "");
}

void FindVC::findPost() {
    view()->endEditing();
    auto field = textField.lock();
    // Read once and used for the promotion check, the request and the handling of the reply, so
    // edits made while the lookup runs do not mix two texts.
    const std::string text = field ? field->text() : std::string();
    // Decided before the overlay goes up, so this way out has no overlay to take down.
    if (auto promotion = matchingPromotion(text)) {
        showPromotionAlert(*promotion);
        return;
    }
    LoadingManager::shared().showLoading(LoadingStyle::dots, "Loading...");
    const FacebookPostRequest request{text, Reachability::makeRequestToken()};
    // The completion keeps the screen until the reply has been handled.
    NetworkManager::shared().post("/getHomeResponse", request,
                                  [screen = self(), text](NetworkManager::Result<HomeModel> result) {
                                      handleHomeResponse(screen, std::move(result), text);
                                  });
}

void FindVC::showPromotionAlert(const AppPromote& promotion) {
    auto alert = ui::AlertController::make(promotion.title.value_or(""), promotion.description.value_or(""),
                                           ui::AlertController::Style::alert);
    // The action owns a copy of the promotion, because the caller's one is gone when the user
    // taps.
    alert->addAction(ui::AlertAction::make("Download", ui::AlertAction::Style::normal,
                                           [promotion](ui::AlertAction&) { openPromotedApp(promotion); }));
    alert->addAction(ui::AlertAction::make("Cancel", ui::AlertAction::Style::cancel));
    presentViewController(alert, true);
}

std::optional<AppPromote> FindVC::matchingPromotion(const std::string& text) {
    std::optional<AppPromote> match;
    // There is no break, so a later match replaces an earlier one: with the keywords "video" and
    // then "story", a text holding both gets the "story" entry. The loop runs over a copy of the
    // list, or over an empty one when none is configured.
    for (const auto& promotion : Globals::shared().conf.appPromote.value_or(std::vector<AppPromote>{})) {
        if (core::text::canonicallyContains(text, promotion.keyword.value_or("text"))) match = promotion;
    }
    return match;
}

// The field is used as a complete link; openLink ignores it unless it parses as a URL.
void FindVC::openPromotedApp(const AppPromote& promotion) { openLink(promotion.appBundle.value_or("")); }

void FindVC::openAppStorePage() { openLink(core::Settings::shared().text("storePageURL", "")); }

void FindVC::registerClass() {
    // The second name is the entry this one builds on, which brings the banner outlet with it. The
    // outlet and action names, colons included, are what a storyboard refers to, so renaming one
    // here breaks its connection.
    ui::ClassRegistry::shared()
        .controller<FindVC>("FindVC", "BannerVC")
        .outlet("textField", &FindVC::textField)
        .outlet("clearButton", &FindVC::clearButton)
        .outlet("pasteButton", &FindVC::pasteButton)
        .action("findButtonAction:", &FindVC::findButtonAction)
        .action("pasteButtonAction:", &FindVC::pasteButtonAction)
        .action("clearButtonAction:", &FindVC::clearButtonAction)
        .action("mailButtonAction:", &FindVC::mailButtonAction);
}
