/*
 * Lists the saved collections, creates and deletes them, and opens one in BookmarksVC.
 * `collections` is a copy of what BookmarkManager holds; it is loaded afresh on each appearance
 * and after a successful creation, while a deletion changes the copy and the store separately. The
 * table callbacks read that copy, so each change to it is followed by a table update and by
 * updateEmptyState(). An opened collection gets a copy of the whole list, and edits made there
 * come back through the store.
 */
#include "app/library/CollectionsVC.h"

#include "app/library/BookmarksVC.h"
#include "app/library/views/BasicTableViewCell.h"
#include "app/library/views/NewCollectionAlert.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/storyboard/ClassRegistry.h"
#include "platform/ui/storyboard/Storyboard.h"

// Handlers stored in alerts and swipe actions take this weak pointer, so they do not keep the
// screen alive. Like shared_from_this() itself, it works only once a shared_ptr owns the screen.
std::weak_ptr<CollectionsVC> CollectionsVC::weakSelf() {
    return std::static_pointer_cast<CollectionsVC>(shared_from_this());
}

// Loading here and not once in viewDidLoad matters on the way back from BookmarksVC, which may
// have renamed or deleted a collection or removed posts in the store without touching this copy.
void CollectionsVC::viewWillAppear(bool animated) {
    BannerVC::viewWillAppear(animated);
    collections = BookmarkManager::shared().loadCollections();
    if (auto table = tableView.lock()) table->reloadData();
    updateEmptyState();
}

void CollectionsVC::updateEmptyState() {
    if (auto empty = emptyView.lock()) empty->setHidden(!collections.empty());
    if (auto table = tableView.lock()) table->setHidden(collections.empty());
}

void CollectionsVC::newCollectionButtonAction() { showNewCollectionAlert(); }

void CollectionsVC::showNewCollectionAlert() {
    presentViewController(makeNewCollectionAlert([weak = weakSelf()](const std::string& name) {
                              if (auto screen = weak.lock()) screen->createCollection(name);
                          }),
                          true);
}

// After a success the list is read again from the store instead of being extended here, so ids and
// order are the store's own. A false result leaves the list as it was and leads to the error
// alert.
void CollectionsVC::createCollection(const std::string& name) {
    if (BookmarkManager::shared().createCollection(name)) {
        collections = BookmarkManager::shared().loadCollections();
        updateEmptyState();
        if (auto table = tableView.lock()) table->reloadData();
        return;
    }
    auto alert = ui::AlertController::make("Error", "A collection with this name already exists.",
                                           ui::AlertController::Style::alert);
    alert->addAction(ui::AlertAction::make("OK", ui::AlertAction::Style::normal));
    presentViewController(alert, true);
}

// Takes the row out of the copy, the store and the table, without asking first. A row outside the
// list is ignored, a negative one included, since the cast makes it a huge number.
void CollectionsVC::deleteCollection(ui::IndexPath indexPath) {
    const auto position = static_cast<std::size_t>(indexPath.row);
    if (position >= collections.size()) return;
    // Copied before the erase, which destroys the element that holds it.
    const std::string id = collections[position].id;
    collections.erase(collections.begin() + indexPath.row);
    BookmarkManager::shared().deleteCollection(id);
    // Comes after the erase, so that numberOfRowsInSection() already returns the smaller count
    // when the table removes the row.
    if (auto table = tableView.lock()) table->deleteRowsAtIndexPaths({indexPath}, ui::TableView::RowAnimation::automatic);
    updateEmptyState();
}

int CollectionsVC::numberOfRowsInSection(ui::TableView&, int) { return static_cast<int>(collections.size()); }

// A cell that is not a BasicTableViewCell goes back unfilled, and a plain one replaces a missing
// cell, so the caller never gets null. at() throws if the row lies outside the list.
std::shared_ptr<ui::TableViewCell> CollectionsVC::cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("cell", indexPath);
    auto basic = std::dynamic_pointer_cast<BasicTableViewCell>(cell);
    if (!basic) return cell ? cell : std::make_shared<ui::TableViewCell>();
    const PostCollection& collection = collections.at(static_cast<std::size_t>(indexPath.row));
    if (auto title = basic->lblTitle.lock()) title->setText(collection.name);
    // " posts" for every count, one included.
    if (auto desc = basic->lblDesc.lock()) desc->setText(std::to_string(collection.posts.size()) + " posts");
    // Only the first post's thumbnail counts.
    const std::string thumbnail = collection.posts.empty() ? std::string() : collection.posts.front().thumbnail;
    if (auto image = basic->imgView.lock()) image->setImage(thumbnailOrPlaceholder(thumbnail));
    return basic;
}

std::optional<double> CollectionsVC::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) { return kRowHeight; }

// The row is deselected before the early returns, so it does not stay highlighted when no screen
// can be opened.
void CollectionsVC::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    auto board = storyboard();
    auto* navigation = navigationController();
    if (!board || navigation == nullptr) return;
    auto bookmarks = board->instantiateViewController<BookmarksVC>("BookmarksVC");
    if (!bookmarks) return;
    // Both values are set before the push, because BookmarksVC reads them as soon as its view
    // loads. The vector is copied, so posts removed there leave this list unchanged until
    // viewWillAppear() loads it again. The row serves directly as the index, as the table shows
    // the collections in list order.
    bookmarks->collections = collections;
    bookmarks->currentIndex = indexPath.row;
    navigation->pushViewController(bookmarks, true);
}

std::shared_ptr<ui::SwipeActionsConfiguration> CollectionsVC::trailingSwipeActionsConfigurationForRowAtIndexPath(
    ui::TableView&, ui::IndexPath indexPath) {
    // The row is fixed when the swipe action is made; deleteCollection() checks it against the
    // list again when the action runs. completion is called whether or not the screen still
    // exists.
    auto remove = ui::ContextualAction::make(
        ui::ContextualAction::Style::destructive, "Delete",
        [weak = weakSelf(), indexPath](ui::ContextualAction&, ui::View&, ui::ContextualAction::Completion completion) {
            if (auto screen = weak.lock()) screen->deleteCollection(indexPath);
            completion(true);
        });
    remove->setImage(ui::Image::systemNamed("trash"));
    return std::make_shared<ui::SwipeActionsConfiguration>(std::vector{remove});
}

// The outlet and action names are matched as text, so they have to agree with the storyboard,
// including the colon at the end of the action's name.
void CollectionsVC::registerClass() {
    ui::ClassRegistry::shared()
        .controller<CollectionsVC>("CollectionsVC", "BannerVC")
        .outlet("tableView", &CollectionsVC::tableView)
        .outlet("emptyView", &CollectionsVC::emptyView)
        .action("newCollectionButtonAction:", &CollectionsVC::newCollectionButtonAction);
}
