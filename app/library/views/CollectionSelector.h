#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/library/store/CollectionManager.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/view/GestureRecognizer.h"

// One row of the save-to-collection sheet: a folder symbol, the collection's name, its post
// count and a chevron. Built in code.
class CollectionCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "CollectionCell";

    explicit CollectionCell(std::string reuseIdentifier);

    const std::shared_ptr<ui::View> iconView;
    const std::shared_ptr<ui::ImageView> iconImageView;
    const std::shared_ptr<ui::Label> nameLabel;
    const std::shared_ptr<ui::Label> countLabel;
    const std::shared_ptr<ui::ImageView> chevronImageView;

    void setupUI();
    // Fills the row: the name and "N post" / "N posts".
    void configure(const PostCollection& collection);
    // Springs a green checkmark in near the row's trailing edge; it stays while the sheet lives.
    void showCheckmark();
};

// The bottom sheet that files one post into one of the collections, or into a new one. A
// chosen row shows a checkmark and files the post at once; 0.8 s later the sheet closes and
// then tells its delegate. A downward drag closes it without filing. Built in code; present
// it unanimated, it animates itself in. Main thread only.
class CollectionSelectorViewController : public ui::ViewController,
                                         public ui::TableViewDataSource,
                                         public ui::TableViewDelegate {
public:
    static constexpr double kSheetHeight = 500;
    static constexpr double kRowHeight = 70;
    static constexpr double kCloseDelaySeconds = 0.8;
    // A released drag closes the sheet past this depth or this downward speed (points per second).
    static constexpr double kCloseDistance = 150;
    static constexpr double kCloseVelocity = 500;

    explicit CollectionSelectorViewController(BookmarkedPost post);

    // Told of the chosen collection (didSelectCollection) once the sheet has closed.
    std::weak_ptr<ui::ViewController> delegate;
    std::vector<PostCollection> collections;
    const BookmarkedPost post;

    const std::shared_ptr<ui::View> containerView;
    const std::shared_ptr<ui::View> handleView;
    const std::shared_ptr<ui::Label> titleLabel;
    const std::shared_ptr<ui::Button> createButton;
    const std::shared_ptr<ui::TableView> tableView;
    const std::shared_ptr<ui::View> emptyStateView;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // Escape closes the sheet as a long downward drag does: nothing filed, nobody told.
    bool handleKey(const ui::KeyPress& key) override;

    void setupUI();
    // Reads the collections from the store and shows the table or the empty state.
    void reloadCollections();
    void handlePan(ui::PanGestureRecognizer& recognizer);
    void createButtonTapped();
    void showCreateCollectionAlert();
    void showDuplicateNameAlert(const std::string& message);
    // Slides the sheet out (0.3 s), dismisses it unanimated, then runs the completion.
    void dismissSheet(std::function<void()> completion = {});

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;

private:
    std::weak_ptr<CollectionSelectorViewController> weakSelf();
    void createCollection(const std::string& name);
    bool closing_ = false;
};

// How every screen answers the sheet after it has closed on a collection: a console line,
// then the "Success" alert 0.1 s later (the delay keeps the screen).
void didSelectCollection(const std::shared_ptr<ui::ViewController>& screen, const PostCollection& collection);
// "Success" naming the collection, with "OK", presented from the screen.
void showAddedToCollectionAlert(const std::shared_ptr<ui::ViewController>& screen, const PostCollection& collection);
