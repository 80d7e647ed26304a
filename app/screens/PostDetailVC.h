#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/Records.h"
#include "app/screens/BannerVC.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/PageControl.h"
#include "platform/ui/lists/CollectionView.h"

// The media of one looked-up post as horizontally paged cards, with Save (the card on screen),
// Save All, and filing the post into a bookmark collection. The opener sets `medias` and
// `postURL` before the view loads. Main thread only.
class PostDetailVC : public BannerVC,
                     public ui::CollectionViewDataSource,
                     public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr double kSideInset = 30;
    static constexpr double kVerticalInset = 10;
    static constexpr double kLineSpacing = 16;
    // How long after the progress card has closed its follow-up (review or status alert) comes.
    static constexpr double kFollowUpSeconds = 0.5;
    // A release faster than this (points per millisecond) moves one card whatever the distance.
    static constexpr double kFlickVelocity = 0.5;

    std::weak_ptr<ui::CollectionView> collectionView;
    std::weak_ptr<ui::PageControl> pageControl;
    std::weak_ptr<ui::Button> saveAllButton;

    std::string postURL;
    std::vector<Media> medias;
    int currentPage = 0;

    void viewDidLoad() override;

    void saveButtonAction();
    void saveAllButtonAction();
    void bookmarkButtonAction();
    void backButtonAction();

    // The distance between two card positions: card width plus the spacing.
    double pageWidth() const;

    // Collection view.
    int numberOfItemsInSection(ui::CollectionView& collectionView, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewFlowLayout&,
                                                   ui::IndexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView&, ui::CollectionViewFlowLayout&, int) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView&, ui::CollectionViewFlowLayout&,
                                                              int) override;
    void scrollViewWillEndDragging(ui::ScrollView& scrollView, ui::Point velocity, ui::Point& targetContentOffset) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    // A new width changes the page width: the card of the current page stays centred.
    ui::Point targetContentOffsetForProposedContentOffset(ui::CollectionView& collectionView,
                                                          ui::Point proposed) override;

    // Makes "PostDetailVC" with its outlets and actions known to storyboards.
    static void registerClass();

private:
    void setupCollectionView();
    void setupPageControl();
    // Moves the drag's target to the next, previous or same card: at most one card per drag.
    void snapToPage(ui::ScrollView& scrollView, ui::Point& targetContentOffset, double velocity);
    void updateCurrentPage(ui::ScrollView& scrollView);
    void setPage(int page);

    void saveCurrentMedia();
    void saveAllMedia();
    // Makes the thumbnail, then presents the progress card for the items.
    void startDownload(std::vector<Media> items);
    void presentDownloadProgress(std::optional<std::string> thumbnail, std::vector<Media> items);
    void recordHistory(bool allSucceeded, const std::optional<std::string>& thumbnail, const std::vector<Media>& items);
    void handleProgressOK();
    void requestReviewIfFirstDownload();
    void showReviewPrompt(const std::string& storePageURL);
    void handleDownloadError(const std::string& message, bool permissionDenied);
    void showDownloadStatus(const std::string& message, bool permissionDenied);
    void openAppSettings();
    void mailDownloadFeedback();

    void bookmarkPost(const Media& first);
    void presentBookmarkSheet(std::optional<std::string> thumbnail, bool isVideo);

    std::shared_ptr<PostDetailVC> strongSelf();
};
