/*
 * Runs the paged card screen of a post and the follow-ups of saving or bookmarking it. Layout
 * callbacks and paging share one geometry, so that an offset of pageWidth times currentPage
 * centres a card; drags change currentPage, and Save reads it to pick the item. Both save paths go
 * through startDownload, which waits for a thumbnail, presents the progress card and lets that
 * card's callbacks lead to history, a review request or an error alert. Bookmarking also waits for
 * a thumbnail, then opens the collection sheet. Asynchronous steps hold the screen weakly until a
 * card is presented and strongly afterwards.
 */
#include "app/screens/PostDetailVC.h"

#include <algorithm>
#include <cmath>

#include "app/backend/Globals.h"
#include "app/library/store/CollectionManager.h"
#include "app/library/store/HistoryManager.h"
#include "app/library/views/CollectionSelector.h"
#include "app/saving/DownloadProgressVC.h"
#include "app/screens/EmailHelper.h"
#include "app/screens/MediaCell.h"
#include "app/screens/PostThumbnail.h"
#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Url.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"
#include "platform/services/StoreReview.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/Application.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/storyboard/ClassRegistry.h"

// Needs the controller to be owned by a shared_ptr already, so it cannot be used from a
// constructor.
std::shared_ptr<PostDetailVC> PostDetailVC::strongSelf() {
    return std::static_pointer_cast<PostDetailVC>(shared_from_this());
}

void PostDetailVC::viewDidLoad() {
    BannerVC::viewDidLoad();
    setupCollectionView();
    setupPageControl();
    // With a single item Save already covers everything, so Save All appears from two items on.
    // This is decided once, which is why medias must be filled before the view loads.
    if (auto button = saveAllButton.lock()) button->setHidden(medias.size() < 2);
}

void PostDetailVC::setupCollectionView() {
    auto collection = collectionView.lock();
    if (!collection) return;
    auto self = strongSelf();
    // The delegate type is reached by way of the flow layout interface, so the size, inset and
    // spacing callbacks below belong to the same object that receives the scroll events.
    collection->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(
        std::static_pointer_cast<ui::CollectionViewDelegateFlowLayout>(self)));
    collection->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    // Snapping is ours: a page of the scroll view would be the whole width, not one card.
    collection->setPagingEnabled(false);
    collection->setShowsHorizontalScrollIndicator(false);
    // Fast deceleration lets the scroll come to rest soon at the card chosen by snapToPage.
    collection->setDecelerationRate(ui::ScrollView::kDecelerationRateFast);
    collection->setBackgroundColor(ui::Color::clear());
    // The neighbouring cards show at the edges.
    collection->setClipsToBounds(false);
    if (auto layout = collection->collectionViewLayout()) {
        layout->setScrollDirection(ui::CollectionViewFlowLayout::ScrollDirection::horizontal);
        layout->setMinimumLineSpacing(kLineSpacing);
        layout->setMinimumInteritemSpacing(0);
    }
    // Must happen before the first cell is dequeued, under the same identifier that
    // cellForItemAtIndexPath asks for.
    collection->registerClass<MediaCell>(MediaCell::kReuseIdentifier);
}

void PostDetailVC::setupPageControl() {
    auto control = pageControl.lock();
    if (!control) return;
    control->setNumberOfPages(static_cast<int>(medias.size()));
    control->setCurrentPage(0);
    control->setHidden(medias.size() < 2);
}

// A card is the width less both side insets, and the next one starts a line spacing later. For a
// width of 390 that is 390 - 60 + 16 = 346. Without a collection view, or before it has a width,
// the result is -44, so callers that divide by it must check first.
double PostDetailVC::pageWidth() const {
    auto collection = collectionView.lock();
    const double width = collection ? collection->frame().width : 0;
    return width - 2 * kSideInset + kLineSpacing;
}

// Collection view.

int PostDetailVC::numberOfItemsInSection(ui::CollectionView&, int) { return static_cast<int>(medias.size()); }

std::shared_ptr<ui::CollectionViewCell> PostDetailVC::cellForItemAtIndexPath(ui::CollectionView& collection,
                                                                             ui::IndexPath indexPath) {
    auto cell = collection.dequeueReusableCell(MediaCell::kReuseIdentifier, indexPath);
    auto card = std::dynamic_pointer_cast<MediaCell>(cell);
    const auto item = static_cast<std::size_t>(indexPath.item());
    // An index past the end leaves the cell unconfigured but still returns it, since the
    // collection view needs a cell either way.
    if (card && item < medias.size()) card->configure(medias[item].isVideo, medias[item].thumbnail);
    return cell;
}

// A 390 by 500 view gives cards of 330 by 480. The insets taken off here are the ones
// insetForSectionAtIndex adds back, so one row exactly fills the height.
std::optional<ui::Size> PostDetailVC::sizeForItemAtIndexPath(ui::CollectionView& collection,
                                                              ui::CollectionViewFlowLayout&, ui::IndexPath) {
    const ui::Rect frame = collection.frame();
    return ui::Size{frame.width - 2 * kSideInset, frame.height - 2 * kVerticalInset};
}

std::optional<ui::EdgeInsets> PostDetailVC::insetForSectionAtIndex(ui::CollectionView&, ui::CollectionViewFlowLayout&,
                                                                    int) {
    // The side inset centres the first card at offset 0 and the last one at the end of the scroll
    // range. With three cards at width 390 the content is 60 + 3 * 330 + 2 * 16 = 1082 wide, so
    // the largest offset is 692, exactly two pages of 346.
    return ui::EdgeInsets{kVerticalInset, kSideInset, kVerticalInset, kSideInset};
}

std::optional<double> PostDetailVC::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                         ui::CollectionViewFlowLayout&, int) {
    // Has to stay the spacing that pageWidth adds, or the snap positions drift further from the
    // cards with each page.
    return kLineSpacing;
}

void PostDetailVC::scrollViewWillEndDragging(ui::ScrollView& scrollView, ui::Point velocity,
                                             ui::Point& targetContentOffset) {
    snapToPage(scrollView, targetContentOffset, velocity.x);
}

void PostDetailVC::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) { updateCurrentPage(scrollView); }

void PostDetailVC::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    // A drag that ends without deceleration is already at rest and is settled here; otherwise
    // scrollViewDidEndDecelerating does it, so the offset is not read in mid-flight.
    if (!willDecelerate) updateCurrentPage(scrollView);
}

ui::Point PostDetailVC::targetContentOffsetForProposedContentOffset(ui::CollectionView&, ui::Point proposed) {
    // Computed from currentPage instead of the proposed offset, which still belongs to the old
    // width. On page 2, going from width 390 to 844 moves the offset from 692 to 1600.
    return {pageWidth() * currentPage, proposed.y};
}

// A flick decides by its direction alone; a slower release decides by the remaining travel. At
// width 390 a page is 346, so a slow release with 200 points still to go moves one card on, while
// 100 points returns to the current card. The result stays between 0 and the last card, and is 0
// when there are no items.
void PostDetailVC::snapToPage(ui::ScrollView& scrollView, ui::Point& targetContentOffset, double velocity) {
    const double page = pageWidth();
    const int last = std::max(0, static_cast<int>(medias.size()) - 1);
    int newPage = currentPage;
    if (velocity > kFlickVelocity) {
        newPage = std::min(currentPage + 1, last);
    } else if (velocity < -kFlickVelocity) {
        newPage = std::max(currentPage - 1, 0);
    } else {
        // What the scroll view would still travel after the release, not what was dragged.
        const double distance = targetContentOffset.x - scrollView.contentOffset().x;
        if (std::abs(distance) > page * 0.5) newPage = distance > 0 ? std::min(currentPage + 1, last) : std::max(currentPage - 1, 0);
    }
    targetContentOffset = {page * newPage, 0};
    // The page is recorded at release, before the scroll arrives, so the dots and Save already
    // refer to the card being approached.
    setPage(newPage);
}

// Corrects currentPage from where the scroll really stopped, in case that is not the card
// snapToPage chose. With a page of 346, offset 500 rounds to card 1 and 520 to card 2; the clamp
// absorbs overscroll at both ends.
void PostDetailVC::updateCurrentPage(ui::ScrollView& scrollView) {
    const double page = pageWidth();
    // Before layout the page width can be negative, and dividing by it would give a meaningless
    // card.
    if (page <= 0) return;
    const int last = std::max(0, static_cast<int>(medias.size()) - 1);
    const int settled = std::clamp(static_cast<int>(std::round(scrollView.contentOffset().x / page)), 0, last);
    if (settled != currentPage) setPage(settled);
}

// Changes of page go through here so that the index and the dots stay together; a missing page
// control only skips the dots.
void PostDetailVC::setPage(int page) {
    currentPage = page;
    if (auto control = pageControl.lock()) control->setCurrentPage(page);
}

// Actions.

void PostDetailVC::saveButtonAction() { saveCurrentMedia(); }

void PostDetailVC::saveAllButtonAction() { saveAllMedia(); }

void PostDetailVC::bookmarkButtonAction() {
    // The first item stands for the whole post, whichever card is on screen. The check matters
    // because front() on an empty vector is undefined.
    if (!medias.empty()) bookmarkPost(medias.front());
}

void PostDetailVC::backButtonAction() {
    if (auto* navigation = navigationController()) navigation->popViewController(true);
}

void PostDetailVC::saveCurrentMedia() {
    // The sign is tested before the cast, since a negative page would turn into a huge unsigned
    // index. With no items, page 0 is rejected too.
    if (currentPage < 0 || static_cast<std::size_t>(currentPage) >= medias.size()) return;
    startDownload({medias[static_cast<std::size_t>(currentPage)]});
}

void PostDetailVC::saveAllMedia() { startDownload(medias); }

// Saving.

void PostDetailVC::startDownload(std::vector<Media> items) {
    // The thumbnail is made from all of medias, even when only one item is being saved, so it
    // pictures the post and not the selection. The items are copied into the callback and moved
    // out there, which makes it good for a single call.
    PostThumbnail::make(medias, collectionView.lock().get(),
                        [weak = std::weak_ptr<PostDetailVC>(strongSelf()), items](std::optional<std::string> thumbnail) mutable {
                            // A screen closed meanwhile presents nothing.
                            if (auto self = weak.lock()) self->presentDownloadProgress(std::move(thumbnail), std::move(items));
                        });
}

void PostDetailVC::presentDownloadProgress(std::optional<std::string> thumbnail, std::vector<Media> items) {
    auto card = ui::ViewController::make<DownloadProgressVC>();
    card->modalPresentationStyle = ui::ModalPresentationStyle::overFullScreen;
    card->modalTransitionStyle = ui::ModalTransitionStyle::crossDissolve;
    // The card's callbacks keep the screen until the card is gone, so its follow-ups always run.
    auto self = strongSelf();
    // Takes its own copy of the items, because the original is moved into the presentation's
    // completion below. All three callbacks are set before presenting, so none can be missed once
    // saving begins.
    card->onDownloadComplete = [self, thumbnail, items](bool allSucceeded) {
        self->recordHistory(allSucceeded, thumbnail, items);
    };
    card->onPressedOkButton = [self] { self->handleProgressOK(); };
    card->onCompleteWithError = [self](const std::string& message, bool permissionDenied) {
        self->handleDownloadError(message, permissionDenied);
    };
    // Saving starts only when the card has been presented, so its progress and any early error
    // have a visible place to appear.
    presentViewController(card, true, [card, items = std::move(items)]() mutable { card->startSaving(std::move(items)); });
}

void PostDetailVC::recordHistory(bool allSucceeded, const std::optional<std::string>& thumbnail,
                                 const std::vector<Media>& items) {
    // A partly failed download, or one without a thumbnail, leaves no history entry.
    if (!allSucceeded || !thumbnail) return;
    // Judged by the first saved item, not the first of the post: saving only the video of a photo
    // and video post records a video.
    const bool isVideo = !items.empty() && items.front().isVideo.value_or(false);
    HistoryManager::shared().addHistoryItem(postURL, *thumbnail, isVideo);
}

void PostDetailVC::handleProgressOK() {
    // The strong capture keeps the screen alive through the delay, even if it is closed meanwhile.
    core::MainQueue::after(kFollowUpSeconds, [self = strongSelf()] { self->requestReviewIfFirstDownload(); });
}

void PostDetailVC::requestReviewIfFirstDownload() {
    // Only a stored count of exactly 1 goes on; 0, or 2 and more, ends here without asking.
    if (core::UserDefaults::standard().integerForKey(DownloadProgressVC::kDownloadCountKey) != 1) return;
    services::StoreReview::requestReview([this](const std::string& page) { showReviewPrompt(page); });
}

// The desktop has no review sheet: we ask once, in our own alert, whether to open the store page.
void PostDetailVC::showReviewPrompt(const std::string& storePageURL) {
    auto alert = ui::AlertController::make("Enjoying Keepsake?",
                                           "A rating on the store page helps others find Keepsake.",
                                           ui::AlertController::Style::alert);
    alert->addAction(ui::AlertAction::make("Not Now", ui::AlertAction::Style::cancel));
    // The address is copied into the action, because the reference passed in may be gone by the
    // time the user chooses.
    alert->addAction(ui::AlertAction::make("Rate Keepsake", ui::AlertAction::Style::normal,
                                           [storePageURL](ui::AlertAction&) { ui::Application::shared().openURL(storePageURL); }));
    presentViewController(alert, true);
}

void PostDetailVC::handleDownloadError(const std::string& message, bool permissionDenied) {
    // The message is copied as well, since the alert is built after this call has returned.
    core::MainQueue::after(kFollowUpSeconds, [self = strongSelf(), message, permissionDenied] {
        self->showDownloadStatus(message, permissionDenied);
    });
}

void PostDetailVC::showDownloadStatus(const std::string& message, bool permissionDenied) {
    auto alert = ui::AlertController::make("Download Status", message, ui::AlertController::Style::alert);
    auto ok = ui::AlertAction::make("OK", ui::AlertAction::Style::normal);
    alert->addAction(ok);
    // OK only closes the alert: it is what both Return and Escape mean here.
    alert->returnKeyAction = ok;
    alert->escapeKeyAction = ok;
    auto self = strongSelf();
    // Missing permission can be cured in the settings, so that route is offered; other failures
    // offer a feedback mail instead. The strong reference keeps the screen available for whichever
    // action is chosen.
    if (permissionDenied) {
        alert->addAction(ui::AlertAction::make("Go to Settings", ui::AlertAction::Style::normal,
                                               [self](ui::AlertAction&) { self->openAppSettings(); }));
    } else {
        alert->addAction(ui::AlertAction::make("Send Mail", ui::AlertAction::Style::normal,
                                               [self](ui::AlertAction&) { self->mailDownloadFeedback(); }));
    }
    presentViewController(alert, true);
}

void PostDetailVC::openAppSettings() {
    auto url = core::Url::parse(ui::Application::kOpenSettingsURLString);
    if (url) ui::Application::shared().openURL(url->text());
}

void PostDetailVC::mailDownloadFeedback() {
    // The post's address goes along, so the feedback can be tied to the post that failed.
    EmailHelper::shared().sendFeedback(strongSelf(), FeedbackKind::download, postURL);
}

// Bookmarks.

void PostDetailVC::bookmarkPost(const Media& first) {
    // The video flag is taken out of the item now, so the callback does not depend on a reference
    // into medias.
    PostThumbnail::make(medias, collectionView.lock().get(),
                        [weak = std::weak_ptr<PostDetailVC>(strongSelf()),
                         isVideo = first.isVideo.value_or(false)](std::optional<std::string> thumbnail) {
                            auto self = weak.lock();
                            if (!self) return;
                            // Unlike the history, a bookmark does not need a thumbnail: the
                            // failure is logged and the sheet opens with an empty one.
                            if (!thumbnail) core::Console::print("❌ Thumbnail oluşturulamadı");
                            self->presentBookmarkSheet(thumbnail.value_or(""), isVideo);
                        });
}

void PostDetailVC::presentBookmarkSheet(std::optional<std::string> thumbnail, bool isVideo) {
    // A new id is made on each call, so bookmarking the same post twice yields two distinct
    // records.
    BookmarkedPost post{core::makeUuid(), postURL, Globals::shared().todayDateString(), thumbnail.value_or(""), isVideo};
    auto sheet = ui::ViewController::make<CollectionSelectorViewController>(std::move(post));
    sheet->delegate = strongSelf();
    // The sheet animates itself in.
    presentViewController(sheet, false);
}

// Must run before a storyboard that uses this class is loaded. The strings are the link to the
// storyboard: renaming a member here is harmless, but changing a string breaks its connection.
// Action names include the trailing colon.
void PostDetailVC::registerClass() {
    ui::ClassRegistry::shared()
        .controller<PostDetailVC>("PostDetailVC", "BannerVC")
        .outlet("collectionView", &PostDetailVC::collectionView)
        .outlet("pageControl", &PostDetailVC::pageControl)
        .outlet("saveAllButton", &PostDetailVC::saveAllButton)
        .action("saveButtonAction:", &PostDetailVC::saveButtonAction)
        .action("saveAllButtonAction:", &PostDetailVC::saveAllButtonAction)
        .action("bookmarkButtonAction:", &PostDetailVC::bookmarkButtonAction)
        .action("backButtonAction:", &PostDetailVC::backButtonAction);
}
