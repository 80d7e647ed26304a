#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/library/store/CollectionManager.h"
#include "app/screens/BannerVC.h"
#include "platform/ui/lists/TableView.h"

// The bookmark collections, reread on every appearance: one row each with its name, post count
// and first thumbnail. Creates collections in a dialog, deletes one with a swipe (no
// confirmation) and opens one in the collection screen. Made by the storyboard inside a
// navigation controller. Main thread only.
class CollectionsVC : public BannerVC, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 80;

    std::weak_ptr<ui::TableView> tableView;
    std::weak_ptr<ui::View> emptyView;
    std::vector<PostCollection> collections;

    void viewWillAppear(bool animated) override;

    // The empty view exactly when there is no collection, else the table.
    void updateEmptyState();
    // "New Collection" with a name field; "Create" makes it unless the name is empty.
    void showNewCollectionAlert();
    // Creates and relists, or the "Error" alert when the store refuses the name.
    void createCollection(const std::string& name);
    // Removes the row's collection from the screen and the store.
    void deleteCollection(ui::IndexPath indexPath);

    void newCollectionButtonAction();

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::SwipeActionsConfiguration> trailingSwipeActionsConfigurationForRowAtIndexPath(
        ui::TableView& table, ui::IndexPath indexPath) override;

    // Makes "CollectionsVC", its outlets and action known to storyboards.
    static void registerClass();

private:
    std::weak_ptr<CollectionsVC> weakSelf();
};
