#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/library/store/CollectionManager.h"
#include "app/screens/BannerVC.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/lists/TableView.h"

// The posts of one collection, in the order filed. The collections screen hands it its whole
// list and the tapped index before pushing it; the screen keeps that copy and changes it only
// when it removes a post or the store accepts a new name. Renames and deletes the collection
// from an options menu, removes a post with a swipe, and opens a post as the history does.
// Made by the storyboard scene "BookmarksVC". Main thread only.
class BookmarksVC : public BannerVC, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 80;

    std::weak_ptr<ui::TableView> tableView;
    std::weak_ptr<ui::View> emptyView;
    std::weak_ptr<ui::Label> collectionTitleLabel;
    std::vector<PostCollection> collections;
    // The shown collection's position in `collections`.
    int currentIndex = 0;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The empty view exactly when the shown collection has no post, else the table.
    void updateEmptyState();
    // "Rename Collection" prefilled with the current name; its confirming button reads "Create".
    void showRenameAlert();
    // Takes the name on screen only when the store accepts it; a refusal changes nothing.
    void renameCollection(const std::string& newName);
    // Asks, then deletes the collection from the store and leaves the screen on the next turn.
    void confirmDeleteCollection();
    // Removes the row's post from the screen's copy and the store.
    void deletePost(ui::IndexPath indexPath);

    void backButtonAction();
    void optionsButtonAction();

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::SwipeActionsConfiguration> trailingSwipeActionsConfigurationForRowAtIndexPath(
        ui::TableView& table, ui::IndexPath indexPath) override;

    // Makes "BookmarksVC", its outlets and actions known to storyboards.
    static void registerClass();

private:
    // The entry at currentIndex; null when the index designates none.
    PostCollection* shownCollection();
    std::shared_ptr<BookmarksVC> strongSelf();
};
