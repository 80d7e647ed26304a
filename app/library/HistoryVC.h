#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/library/store/HistoryManager.h"
#include "app/screens/BannerVC.h"
#include "platform/ui/lists/TableView.h"

// The download history: reread on every appearance, an entry deleted by a swipe, and a tap
// that looks the post up again (isR false) or opens its link (isR true or absent). Made by
// the storyboard, which connects the outlets, the table's data source and delegate and the
// prototype cell "cell" (a BasicTableViewCell). Main thread only.
class HistoryVC : public BannerVC, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 80;

    std::weak_ptr<ui::View> emptyView;
    std::weak_ptr<ui::TableView> tableView;
    std::vector<HistoryItem> history;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The empty view exactly when there is no entry, else the table.
    void updateEmptyState();
    // Removes the row's entry from the screen and, found by position, from the store.
    void deleteHistoryItem(ui::IndexPath indexPath);

    int numberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::SwipeActionsConfiguration> trailingSwipeActionsConfigurationForRowAtIndexPath(
        ui::TableView& table, ui::IndexPath indexPath) override;

    // Makes "HistoryVC" and its outlets known to storyboards.
    static void registerClass();

private:
    void reload();
};

// How a saved entry opens, on the history and the collection screens: with isR false the link
// is looked up again under the loading overlay and its reply handled on the screen; otherwise
// the link opens in the desktop's handler, and a text that is no URL does nothing.
void openSavedPost(const std::shared_ptr<ui::ViewController>& screen, const std::string& link);
