/*
 * Shows and edits one collection out of a list that the caller fills in, together with
 * currentIndex, before the view loads. Reads of the shown collection go through shownCollection(),
 * which gives null for an index outside the list. Table callbacks read the screen's copy of the
 * list, while edits go to BookmarkManager as well, so both must be kept in step. Renaming and
 * deleting the collection start in the options menu and go through a second alert; removing a post
 * starts from a swipe action and ends in deletePost().
 */
#include "app/library/BookmarksVC.h"

#include "app/library/HistoryVC.h"
#include "app/library/views/BasicTableViewCell.h"
#include "platform/core/MainQueue.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/storyboard/ClassRegistry.h"

// shared_from_this() needs the screen to be owned by a shared_ptr already, so this cannot be used
// in a constructor. The cast is needed because it returns a pointer to a base type.
std::shared_ptr<BookmarksVC> BookmarksVC::strongSelf() {
    return std::static_pointer_cast<BookmarksVC>(shared_from_this());
}

// The pointer leads into `collections`, so it must not be kept across anything that resizes or
// replaces that vector. The handlers in this class look it up again or capture values instead. The
// negative test comes first because the cast would turn -1 into a huge number.
PostCollection* BookmarksVC::shownCollection() {
    if (currentIndex < 0 || static_cast<std::size_t>(currentIndex) >= collections.size()) return nullptr;
    return &collections[static_cast<std::size_t>(currentIndex)];
}

void BookmarksVC::viewDidLoad() {
    BannerVC::viewDidLoad();
    if (auto table = tableView.lock()) table->reloadData();
    updateEmptyState();
}

// Without a shown collection the label keeps the text it had.
void BookmarksVC::viewWillAppear(bool animated) {
    BannerVC::viewWillAppear(animated);
    auto* shown = shownCollection();
    if (auto title = collectionTitleLabel.lock(); title && shown) title->setText(shown->name);
}

// Has to run after each change to the posts, since it only looks at the current state. An index
// that designates no collection counts as empty.
void BookmarksVC::updateEmptyState() {
    auto* shown = shownCollection();
    const bool empty = !shown || shown->posts.empty();
    if (auto view = emptyView.lock()) view->setHidden(!empty);
    if (auto table = tableView.lock()) table->setHidden(empty);
}

void BookmarksVC::backButtonAction() {
    if (auto* navigation = navigationController()) navigation->popViewController(true);
}

void BookmarksVC::optionsButtonAction() {
    auto menu = ui::AlertController::make(std::nullopt, std::nullopt, ui::AlertController::Style::alert);
    // These actions keep the screen until the menu has closed.
    menu->addAction(ui::AlertAction::make("Rename Collection", ui::AlertAction::Style::normal,
                                          [screen = strongSelf()](ui::AlertAction&) { screen->showRenameAlert(); }));
    menu->addAction(ui::AlertAction::make("Delete Collection", ui::AlertAction::Style::destructive,
                                          [screen = strongSelf()](ui::AlertAction&) { screen->confirmDeleteCollection(); }));
    menu->addAction(ui::AlertAction::make("Cancel", ui::AlertAction::Style::cancel));
    presentViewController(menu, true);
}

// The name is copied into the text field's setup, so that closure does not depend on the list. The
// new name takes effect only through renameCollection(), which looks the collection up again when
// the button is pressed.
void BookmarksVC::showRenameAlert() {
    auto* shown = shownCollection();
    if (!shown) return;
    auto alert = ui::AlertController::make("Rename Collection", "Enter new name for the collection",
                                           ui::AlertController::Style::alert);
    alert->addTextField([name = shown->name](ui::TextField& field) {
        field.setPlaceholder("Collection name");
        field.setText(name);
    });
    alert->addAction(ui::AlertAction::make("Cancel", ui::AlertAction::Style::cancel));
    // The alert holds this action and the action holds the handler, so a strong reference to the
    // alert here would form a cycle and keep it alive. An empty name ends the handler without a
    // rename or a message.
    alert->addAction(ui::AlertAction::make(
        "Create", ui::AlertAction::Style::normal,
        [weakAlert = std::weak_ptr<ui::AlertController>(alert),
         weak = std::weak_ptr<BookmarksVC>(strongSelf())](ui::AlertAction&) {
            auto dialog = weakAlert.lock();
            auto screen = weak.lock();
            if (!dialog || !screen || dialog->textFields().empty()) return;
            const std::string name = dialog->textFields().front()->text();
            if (!name.empty()) screen->renameCollection(name);
        }));
    presentViewController(alert, true);
}

// The store is asked first; the copy and the label follow only after it returns true, so a refused
// name never shows up on screen.
void BookmarksVC::renameCollection(const std::string& newName) {
    auto* shown = shownCollection();
    if (!shown || !BookmarkManager::shared().renameCollection(shown->id, newName)) return;
    shown->name = newName;
    if (auto title = collectionTitleLabel.lock()) title->setText(newName);
}

// The handler captures the id by value, so it needs neither the list nor the index by the time the
// user answers.
void BookmarksVC::confirmDeleteCollection() {
    auto* shown = shownCollection();
    if (!shown) return;
    const PostCollection collection = *shown;
    auto alert = ui::AlertController::make("Delete Collection", "Do you want to delete this collection?",
                                           ui::AlertController::Style::alert);
    // The strong reference passes from the action to the queued block, which keeps the screen
    // alive until the pop has run. The navigation controller is looked up inside the block, so
    // nothing happens if the screen has none by then.
    alert->addAction(ui::AlertAction::make("Delete", ui::AlertAction::Style::destructive,
                                           [screen = strongSelf(), id = collection.id](ui::AlertAction&) {
                                               BookmarkManager::shared().deleteCollection(id);
                                               core::MainQueue::async([screen] {
                                                   if (auto* navigation = screen->navigationController()) {
                                                       navigation->popViewController(true);
                                                   }
                                               });
                                           }));
    alert->addAction(ui::AlertAction::make("Cancel", ui::AlertAction::Style::cancel));
    presentViewController(alert, true);
}

// A swipe on one row can remove several. With post ids A, B, A and a swipe on row 0, rows 0 and 2
// go and B stays.
void BookmarksVC::deletePost(ui::IndexPath indexPath) {
    auto* shown = shownCollection();
    // A negative row becomes a huge position in this cast, so the single comparison below refuses
    // it too.
    const auto position = static_cast<std::size_t>(indexPath.row);
    if (!shown || position >= shown->posts.size()) return;
    // This has to be a copy: a reference would point into the vector that erase_if rearranges
    // below.
    const std::string postId = shown->posts[position].id;
    // The store removes every entry of the post (the sheet may have filed it twice), so the
    // rows go the same way.
    std::vector<ui::IndexPath> rows;
    // Row numbers are collected before the erase, because the table is told which rows go by their
    // old positions.
    for (std::size_t row = 0; row < shown->posts.size(); ++row) {
        if (shown->posts[row].id == postId) rows.push_back(ui::IndexPath::forRow(static_cast<int>(row), indexPath.section));
    }
    // The copy shrinks before the table is told, so that numberOfRowsInSection() already gives the
    // new count when the rows are deleted.
    std::erase_if(shown->posts, [&](const BookmarkedPost& post) { return post.id == postId; });
    BookmarkManager::shared().removePost(shown->id, postId);
    if (auto table = tableView.lock()) table->deleteRowsAtIndexPaths(rows, ui::TableView::RowAnimation::automatic);
    updateEmptyState();
}

int BookmarksVC::numberOfRowsInSection(ui::TableView&, int) {
    auto* shown = shownCollection();
    return shown ? static_cast<int>(shown->posts.size()) : 0;
}

// A cell of another class is returned unfilled, and a plain new one stands in when the table gives
// none, so the result is never null. The collection is not tested for null because
// numberOfRowsInSection() reports no rows without one; at() throws for a row past the end.
std::shared_ptr<ui::TableViewCell> BookmarksVC::cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("cell", indexPath);
    auto basic = std::dynamic_pointer_cast<BasicTableViewCell>(cell);
    if (!basic) return cell ? cell : std::make_shared<ui::TableViewCell>();
    const BookmarkedPost& post = shownCollection()->posts.at(static_cast<std::size_t>(indexPath.row));
    if (auto title = basic->lblTitle.lock()) title->setText(post.isVideo ? "Video" : "Post");
    if (auto desc = basic->lblDesc.lock()) desc->setText(post.date);
    if (auto image = basic->imgView.lock()) image->setImage(thumbnailOrPlaceholder(post.thumbnail));
    return basic;
}

std::optional<double> BookmarksVC::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) { return kRowHeight; }

void BookmarksVC::didSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    auto* shown = shownCollection();
    const auto position = static_cast<std::size_t>(indexPath.row);
    if (!shown || position >= shown->posts.size()) return;
    openSavedPost(shared_from_this(), shown->posts[position].url);
}

// The action holds the screen weakly, so a swipe left open does not keep it alive. completion is
// called even when the screen is gone, so the swipe gets its answer either way.
std::shared_ptr<ui::SwipeActionsConfiguration> BookmarksVC::trailingSwipeActionsConfigurationForRowAtIndexPath(
    ui::TableView&, ui::IndexPath indexPath) {
    auto remove = ui::ContextualAction::make(
        ui::ContextualAction::Style::destructive, "Delete",
        [weak = std::weak_ptr<BookmarksVC>(strongSelf()), indexPath](ui::ContextualAction&, ui::View&,
                                                                      ui::ContextualAction::Completion completion) {
            if (auto screen = weak.lock()) screen->deletePost(indexPath);
            completion(true);
        });
    remove->setImage(ui::Image::systemNamed("trash"));
    return std::make_shared<ui::SwipeActionsConfiguration>(std::vector{remove});
}

// The strings are looked up by name at run time: "BookmarksVC" is also what CollectionsVC passes
// when it asks the storyboard for this screen, so a rename must change both.
void BookmarksVC::registerClass() {
    ui::ClassRegistry::shared()
        .controller<BookmarksVC>("BookmarksVC", "BannerVC")
        .outlet("tableView", &BookmarksVC::tableView)
        .outlet("emptyView", &BookmarksVC::emptyView)
        .outlet("collectionTitleLabel", &BookmarksVC::collectionTitleLabel)
        .action("backButtonAction:", &BookmarksVC::backButtonAction)
        .action("optionsButtonAction:", &BookmarksVC::optionsButtonAction);
}
