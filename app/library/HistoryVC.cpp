/*
 * Keeps a copy of the stored download history in the history vector and answers the table's
 * questions from it. Each reload replaces that copy, redraws the table and picks between the table
 * and the empty view. A swipe leads to deleteHistoryItem, which edits the copy, the store and the
 * table in that order. A tap hands the entry's link to openSavedPost, which either starts a lookup
 * or opens the link.
 */
#include "app/library/HistoryVC.h"

#include "app/backend/Globals.h"
#include "app/library/views/BasicTableViewCell.h"
#include "app/screens/LookupResultHandling.h"
#include "platform/core/Url.h"
#include "platform/ui/controllers/Application.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/storyboard/ClassRegistry.h"

void openSavedPost(const std::shared_ptr<ui::ViewController>& screen, const std::string& link) {
    const auto& isR = Globals::shared().conf.isR;
    // An absent isR counts like true, so a lookup needs a value that is present and false.
    if (isR && !*isR) {
        // The same lookup as a retry: overlay, fresh token, reply handled on this screen.
        retryPostLookup(screen, link);
        return;
    }
    if (core::Url::parse(link)) ui::Application::shared().openURL(link);
}

void HistoryVC::viewDidLoad() {
    BannerVC::viewDidLoad();
    reload();
}

void HistoryVC::viewWillAppear(bool animated) {
    BannerVC::viewWillAppear(animated);
    reload();
}

void HistoryVC::reload() {
    history = HistoryManager::shared().loadHistory();
    if (auto table = tableView.lock()) table->reloadData();
    updateEmptyState();
}

void HistoryVC::updateEmptyState() {
    if (auto empty = emptyView.lock()) empty->setHidden(!history.empty());
    if (auto table = tableView.lock()) table->setHidden(history.empty());
}

void HistoryVC::deleteHistoryItem(ui::IndexPath indexPath) {
    const auto position = static_cast<std::size_t>(indexPath.row);
    // A row past the end of the list is ignored. With three entries, row 3 returns here before
    // erase could run off the vector.
    if (position >= history.size()) return;
    history.erase(history.begin() + indexPath.row);
    // By position: the screen's list is the stored one as read at the last appearance.
    auto stored = HistoryManager::shared().loadHistory();
    // A stored list that has become too short for this position is not written, though the row
    // still leaves the screen.
    if (position < stored.size()) {
        stored.erase(stored.begin() + indexPath.row);
        HistoryManager::shared().saveHistory(stored);
    }
    // numberOfRowsInSection counts history, so the entry has to be gone from it before the table
    // is told that the row is.
    if (auto table = tableView.lock()) table->deleteRowsAtIndexPaths({indexPath}, ui::TableView::RowAnimation::automatic);
    updateEmptyState();
}

int HistoryVC::numberOfRowsInSection(ui::TableView&, int) { return static_cast<int>(history.size()); }

std::shared_ptr<ui::TableViewCell> HistoryVC::cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("cell", indexPath);
    auto basic = std::dynamic_pointer_cast<BasicTableViewCell>(cell);
    // A cell of another class goes back unfilled, and a missing one is replaced by a bare cell, so
    // the table never receives null.
    if (!basic) return cell ? cell : std::make_shared<ui::TableViewCell>();
    const HistoryItem& item = history.at(static_cast<std::size_t>(indexPath.row));
    if (auto title = basic->lblTitle.lock()) title->setText(item.isVideo ? "Video" : "Post");
    if (auto desc = basic->lblDesc.lock()) desc->setText(item.date);
    if (auto image = basic->imgView.lock()) image->setImage(thumbnailOrPlaceholder(item.thumbnail));
    return basic;
}

std::optional<double> HistoryVC::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) { return kRowHeight; }

void HistoryVC::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    const auto position = static_cast<std::size_t>(indexPath.row);
    if (position >= history.size()) return;
    openSavedPost(shared_from_this(), history[position].postUrl);
}

std::shared_ptr<ui::SwipeActionsConfiguration> HistoryVC::trailingSwipeActionsConfigurationForRowAtIndexPath(
    ui::TableView&, ui::IndexPath indexPath) {
    // The action holds the screen weakly, so a pending swipe does not keep it alive. If the screen
    // is gone, nothing is deleted but completion still runs.
    auto weak = std::weak_ptr<HistoryVC>(std::static_pointer_cast<HistoryVC>(shared_from_this()));
    auto remove = ui::ContextualAction::make(
        ui::ContextualAction::Style::destructive, "Delete",
        [weak, indexPath](ui::ContextualAction&, ui::View&, ui::ContextualAction::Completion completion) {
            if (auto screen = weak.lock()) screen->deleteHistoryItem(indexPath);
            completion(true);
        });
    remove->setImage(ui::Image::systemNamed("trash"));
    return std::make_shared<ui::SwipeActionsConfiguration>(std::vector{remove});
}

void HistoryVC::registerClass() {
    ui::ClassRegistry::shared()
        .controller<HistoryVC>("HistoryVC", "BannerVC")
        .outlet("emptyView", &HistoryVC::emptyView)
        .outlet("tableView", &HistoryVC::tableView);
}
