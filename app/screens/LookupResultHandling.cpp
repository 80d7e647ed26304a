/*
 * Turns the reply to a post lookup into what the user sees next. handleHomeResponse is the entry:
 * a failed request or a reply without media ends in showNoResultAlert, whose buttons lead to a new
 * lookup or a feedback mail, while a reply with media goes on to the detail screen or the
 * collection sheet. retryPostLookup feeds its reply back into handleHomeResponse, so the round can
 * repeat without a limit. The functions keep no state of their own; the link is passed along as an
 * argument.
 */
#include "app/screens/LookupResultHandling.h"

#include "app/backend/Globals.h"
#include "app/backend/Reachability.h"
#include "app/library/store/CollectionManager.h"
#include "app/library/views/CollectionSelector.h"
#include "app/screens/EmailHelper.h"
#include "app/screens/LoadingManager.h"
#include "app/screens/PostDetailVC.h"
#include "platform/core/Console.h"
#include "platform/core/Text.h"
#include "platform/core/Uuid.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/storyboard/Storyboard.h"

void handleHomeResponse(const std::shared_ptr<ui::ViewController>& screen, NetworkManager::Result<HomeModel> result,
                        const std::string& link) {
    // Stands before the branches so that every outcome takes the overlay away. It merely queues
    // the fade-out, so the alert or screen below may appear while the overlay is still fading.
    LoadingManager::shared().hideLoading();
    if (!result) {
        showNoResultAlert(screen, "Not found", true, link);
        return;
    }
    // Points into result, which this function owns by value, so it is valid until the return. It
    // stays null when the post response or its list is missing or the list is empty, which is why
    // front() may be called wherever medias is set.
    const std::vector<Media>* medias = nullptr;
    if (result->postResponse && result->postResponse->allMedia && !result->postResponse->allMedia->empty()) {
        medias = &*result->postResponse->allMedia;
    }
    core::Console::print(core::text::escapingControlCharacters(medias ? medias->front().url.value_or("") : ""));
    if (!medias) {
        showNoResultAlert(screen, result->errorText, result->advancedError, link);
        return;
    }
    const auto& isR = Globals::shared().conf.isR;
    if (isR && !*isR) {
        openPostDetail(screen, *medias, link);
    } else {
        presentSaveToCollection(screen, medias->front().isVideo.value_or(false), link);
    }
}

void showNoResultAlert(const std::shared_ptr<ui::ViewController>& screen, const std::optional<std::string>& message,
                       std::optional<bool> retryAllowed, const std::string& link) {
    auto alert = ui::AlertController::make("No Result", message, ui::AlertController::Style::alert);
    if (retryAllowed.value_or(true)) {
        // The screen owns the alert it presents, so the actions hold it weakly.
        const std::weak_ptr<ui::ViewController> weak = screen;
        alert->addAction(ui::AlertAction::make("Try Again", ui::AlertAction::Style::normal,
                                               [weak, link](ui::AlertAction&) {
                                                   if (auto owner = weak.lock()) retryPostLookup(owner, link);
                                               }));
        alert->addAction(ui::AlertAction::make("Send Mail", ui::AlertAction::Style::normal,
                                               [weak, link](ui::AlertAction&) {
                                                   if (auto owner = weak.lock()) mailLookupFeedback(owner, link);
                                               }));
    }
    auto ok = ui::AlertAction::make("OK", ui::AlertAction::Style::normal);
    alert->addAction(ok);
    // OK only closes the alert: it is what both Return and Escape mean here.
    alert->returnKeyAction = ok;
    alert->escapeKeyAction = ok;
    screen->presentViewController(alert, true);
}

void retryPostLookup(const std::shared_ptr<ui::ViewController>& screen, const std::string& link) {
    LoadingManager::shared().showLoading(LoadingStyle::dots, "Loading...");
    const FacebookPostRequest request{link, Reachability::makeRequestToken()};
    // The completion holds the screen strongly, unlike the alert's actions, so the screen outlives
    // the request and can show its outcome.
    NetworkManager::shared().post("/getHomeResponse", request, [screen, link](NetworkManager::Result<HomeModel> result) {
        handleHomeResponse(screen, std::move(result), link);
    });
}

void mailLookupFeedback(const std::shared_ptr<ui::ViewController>& screen, const std::string& link) {
    EmailHelper::shared().sendFeedback(screen, FeedbackKind::post, link);
}

void openPostDetail(const std::shared_ptr<ui::ViewController>& screen, const std::vector<Media>& medias,
                    const std::string& link) {
    auto* navigation = screen->navigationController();
    auto board = screen->storyboard();
    if (navigation == nullptr || !board) return;
    auto detail = board->instantiateViewController<PostDetailVC>("PostDetailVC");
    if (!detail) return;
    // Filled in before the push, so the detail screen has its data when its view comes up.
    detail->medias = medias;
    detail->postURL = link;
    navigation->pushViewController(detail, true);
}

void presentSaveToCollection(const std::shared_ptr<ui::ViewController>& screen, bool isVideo, const std::string& link) {
    // The values go in by position, so a change to the field order of BookmarkedPost must be
    // followed here.
    BookmarkedPost post{core::makeUuid(), link, Globals::shared().todayDateString(), "", isVideo};
    auto sheet = ui::ViewController::make<CollectionSelectorViewController>(std::move(post));
    sheet->delegate = screen;
    screen->presentViewController(sheet, false);
}
