// The collections screen from the main storyboard in a navigation stack of a real window, over
// the real collections store of the temporary home.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "app/library/BookmarksVC.h"
#include "app/library/CollectionsVC.h"
#include "app/library/views/BasicTableViewCell.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/storyboard/Storyboard.h"
#include "platform/ui/testing/Driver.h"
#include "tests/app/library/LibraryScreenSupport.h"

using librarytests::showsPlaceholder;
using librarytests::thumbnailOf;

namespace {

// Posts differ in their id, the link built from it and the thumbnail. The date and the flag are
// fixed, as no test here reads them back. An empty thumbnail stands for a post without a picture.
BookmarkedPost post(const std::string& id, std::string thumbnail) {
    return {id, "https://www.facebook.com/p/" + id, "12/18/2026", std::move(thumbnail), false};
}

// Sets what the table shows beside what the store holds, so a test can tell a change that reached
// both from one that only redrew the rows. A test that needs collections from the start creates
// them before it constructs this.
struct CollectionsScreen : librarytests::RootScreen<CollectionsVC> {
    CollectionsScreen() : RootScreen("CollectionsVC") {}
    std::vector<std::string> rowTitles() {
        std::vector<std::string> titles;
        for (int i = 0; i < table().numberOfRowsInSection(0); ++i) titles.push_back(row(i)->lblTitle.lock()->text());
        return titles;
    }
    // Loads the collections afresh on each call, so the names come from the store and not from the
    // screen's own copy.
    std::vector<std::string> storedNames() {
        std::vector<std::string> names;
        for (const auto& collection : BookmarkManager::shared().loadCollections()) names.push_back(collection.name);
        return names;
    }
    // Types `text` into the top alert's field and taps `button`.
    void answer(const std::string& text, const std::string& button) {
        // The alert may still be on its way in after the tap that asked for it. The same call at
        // the end lets it leave and a follow-up alert arrive, so callers can ask for the top alert
        // at once.
        driver.finishTransitions();
        auto alert = driver.topAlert();
        // A failed ASSERT leaves only this helper, not the test that called it. The failure is
        // recorded and the test runs on.
        ASSERT_NE(alert, nullptr);
        ASSERT_EQ(alert->textFields().size(), 1u);
        alert->textFields().front()->setText(text);
        ASSERT_TRUE(driver.tapAlertAction(button));
        driver.finishTransitions();
    }
    std::shared_ptr<BookmarksVC> open(int index) {
        driver.tap(*row(index));
        driver.finishTransitions();
        // Null when the tap did not bring a bookmarks screen to the top, so callers assert the
        // result before using it.
        return std::dynamic_pointer_cast<BookmarksVC>(navigation->topViewController());
    }
};

}  // namespace

TEST(CollectionsVC, CreatesCollectionsInOrderAndRefusesATakenName) {
    CollectionsScreen s;
    // The empty view and the table take turns: exactly one of them is visible, and the first
    // collection swaps them.
    EXPECT_FALSE(s.screen->emptyView.lock()->isHidden());
    EXPECT_TRUE(s.table().isHidden());
    s.driver.savePng("collections-empty");

    s.driver.tap("newCollectionButton");
    s.driver.finishTransitions();
    auto dialog = s.driver.topAlert();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->alertTitle(), "New Collection");
    EXPECT_EQ(dialog->message(), "Enter a name for your collection");
    EXPECT_EQ(dialog->actionTitles(), (std::vector<std::string>{"Create", "Cancel"}));
    EXPECT_EQ(dialog->textFields().front()->placeholder(), "Collection name");
    s.answer("Trips", "Create");
    EXPECT_TRUE(s.screen->emptyView.lock()->isHidden());
    EXPECT_EQ(s.rowTitles(), std::vector<std::string>{"Trips"});
    EXPECT_EQ(s.row(0)->lblDesc.lock()->text(), "0 posts");
    EXPECT_TRUE(showsPlaceholder(*s.row(0)->imgView.lock()));

    struct Case {
        const char* name;
        bool refused;
    };
    // Each round builds on the ones before and on the "Trips" made above. Names are compared with
    // case, so "trips" is a new collection. The empty name raises no error and adds no row either.
    const Case cases[] = {{"Trips", true}, {"trips", false}, {"", false}, {"Food", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.driver.tap("newCollectionButton");
        s.answer(c.name, "Create");
        auto alert = s.driver.topAlert();
        // The name dialog has already closed inside answer, so an alert found here is the refusal.
        EXPECT_EQ(alert != nullptr, c.refused);
        if (!alert) continue;
        EXPECT_EQ(alert->alertTitle(), "Error");
        EXPECT_EQ(alert->message(), "A collection with this name already exists.");
        // The error has to go before the next round, because answer works on the top alert and
        // expects a text field in it.
        ASSERT_TRUE(s.driver.tapAlertAction("OK"));
        s.driver.finishTransitions();
    }
    // New collections go to the end. Of the five names entered, the second "Trips" and the empty
    // one left nothing behind.
    EXPECT_EQ(s.rowTitles(), (std::vector<std::string>{"Trips", "trips", "Food"}));
    EXPECT_EQ(s.storedNames(), s.rowTitles());
}

TEST(CollectionsVC, ShowsCountsAndFirstThumbnailsAndDeletesWithASwipe) {
    auto& store = BookmarkManager::shared();
    auto lookedUp = store.createCollection("Looked up");
    auto saved = store.createCollection("Saved");
    auto empty = store.createCollection("Empty");
    ASSERT_TRUE(lookedUp && saved && empty);
    // Only the first post's thumbnail counts.
    store.addPost(lookedUp->id, post("A", ""));
    store.addPost(lookedUp->id, post("B", thumbnailOf(Qt::red)));
    store.addPost(saved->id, post("C", thumbnailOf(Qt::green)));

    CollectionsScreen s;
    ASSERT_EQ(s.rowTitles(), (std::vector<std::string>{"Looked up", "Saved", "Empty"}));
    // The number stands before a fixed word, so a single post reads "1 posts".
    const char* counts[] = {"2 posts", "1 posts", "0 posts"};
    // "Looked up" starts with post A, which has no thumbnail, so its row shows the placeholder
    // although B has a red one. "Saved" shows the green one of C, and "Empty" has no post to take
    // one from.
    const bool placeholders[] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.row(i)->lblDesc.lock()->text(), counts[i]);
        EXPECT_EQ(showsPlaceholder(*s.row(i)->imgView.lock()), placeholders[i]);
        EXPECT_EQ(s.table().rectForRowAtIndexPath(ui::IndexPath::forRow(i)).height, 80);
    }
    s.driver.savePng("collections");

    // No confirmation: the collection and its posts go at once.
    s.driver.swipeRow(s.table(), ui::IndexPath::forRow(0), 300);
    // Gives the swipe and the removal of the row time to finish before the rows are read.
    s.driver.advance(0.5);
    EXPECT_EQ(s.driver.topAlert(), nullptr);
    EXPECT_EQ(s.rowTitles(), (std::vector<std::string>{"Saved", "Empty"}));
    EXPECT_EQ(s.storedNames(), s.rowTitles());
}

TEST(CollectionsVC, OpensACollectionAndShowsItsRenameAndDeletionOnReturn) {
    auto& store = BookmarkManager::shared();
    auto trips = store.createCollection("Trips");
    ASSERT_TRUE(trips && store.createCollection("Food"));
    store.addPost(trips->id, post("A", ""));

    CollectionsScreen s;
    auto bookmarks = s.open(0);
    ASSERT_NE(bookmarks, nullptr);
    // The bookmarks screen receives the whole list and the tapped position in it, not just the one
    // collection.
    EXPECT_EQ(bookmarks->currentIndex, 0);
    EXPECT_EQ(bookmarks->collections.size(), 2u);
    EXPECT_EQ(bookmarks->collectionTitleLabel.lock()->text(), "Trips");

    s.driver.tap("optionsButton");
    s.driver.finishTransitions();
    auto menu = s.driver.topAlert();
    ASSERT_NE(menu, nullptr);
    // The menu has no title at all, which differs from an empty one.
    EXPECT_EQ(menu->alertTitle(), std::nullopt);
    EXPECT_EQ(menu->actionTitles(), (std::vector<std::string>{"Rename Collection", "Delete Collection", "Cancel"}));
    ASSERT_TRUE(s.driver.tapAlertAction("Rename Collection"));
    s.driver.finishTransitions();
    auto rename = s.driver.topAlert();
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->alertTitle(), "Rename Collection");
    EXPECT_EQ(rename->message(), "Enter new name for the collection");
    // The confirming button is called "Create" here too, but comes after "Cancel", the reverse of
    // the dialog for a new collection. answer taps by title, so the order does not matter to it.
    EXPECT_EQ(rename->actionTitles(), (std::vector<std::string>{"Cancel", "Create"}));
    // The field starts with the current name. answer replaces the text instead of appending, so
    // the result is "Journeys" alone.
    EXPECT_EQ(rename->textFields().front()->text(), "Trips");
    s.answer("Journeys", "Create");
    // The open screen takes the new name at once, before the list is seen again.
    EXPECT_EQ(bookmarks->collectionTitleLabel.lock()->text(), "Journeys");

    s.driver.tap("backButton");
    s.driver.finishTransitions();
    EXPECT_EQ(s.navigation->topViewController(), s.screen);
    // A rename keeps the collection's place: it is still row 0, ahead of "Food".
    EXPECT_EQ(s.rowTitles(), (std::vector<std::string>{"Journeys", "Food"}));

    bookmarks = s.open(1);
    ASSERT_NE(bookmarks, nullptr);
    s.driver.tap("optionsButton");
    s.driver.finishTransitions();
    // Unlike the swipe in the list, this way of deleting asks for confirmation first.
    ASSERT_TRUE(s.driver.tapAlertAction("Delete Collection"));
    s.driver.finishTransitions();
    auto confirm = s.driver.topAlert();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->alertTitle(), "Delete Collection");
    EXPECT_EQ(confirm->message(), "Do you want to delete this collection?");
    EXPECT_EQ(confirm->actionTitles(), (std::vector<std::string>{"Delete", "Cancel"}));
    ASSERT_TRUE(s.driver.tapAlertAction("Delete"));
    // Nobody taps the back button here: the deletion itself leaves the screen. Queued work runs
    // first, so that a transition it starts is there for the next call to finish.
    s.driver.runUntilIdle();
    s.driver.finishTransitions();
    EXPECT_EQ(s.navigation->topViewController(), s.screen);
    EXPECT_EQ(s.rowTitles(), std::vector<std::string>{"Journeys"});
    EXPECT_EQ(s.storedNames(), s.rowTitles());
}
