// The collection screen from the main storyboard, pushed as the collections screen pushes it,
// over the real collections store of the temporary home.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "app/library/BookmarksVC.h"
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

// The screen pushed over a plain root with the stored collections and the index of one.
struct BookmarksScreen {
    // Members are built in declaration order and the window's initializer calls driver.window(),
    // so the driver has to stay first. It is also destroyed last, after the window and screens.
    ui::testing::Driver driver;
    std::shared_ptr<ui::Window> window = ui::Window::make(&driver.window());
    std::shared_ptr<ui::NavigationController> navigation =
        ui::ViewController::make<ui::NavigationController>(ui::ViewController::make());
    std::shared_ptr<BookmarksVC> screen;

    // The collections are loaded here, so a test fills the store before it builds this fixture.
    // List and index are both set before the push, so they are in place when the screen comes up.
    explicit BookmarksScreen(int index) {
        auto board = librarytests::mainStoryboard();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        screen = board->instantiateViewController<BookmarksVC>("BookmarksVC");
        screen->collections = BookmarkManager::shared().loadCollections();
        screen->currentIndex = index;
        navigation->pushViewController(screen, true);
        // The push is animated, so it is run to its end before layout; otherwise the first taps
        // and row lookups would meet a screen still in transition.
        driver.finishTransitions();
        driver.root().layoutIfNeeded();
    }
    ui::TableView& table() { return *screen->tableView.lock(); }
    // Layout runs first so that the table has its cells after rows were removed. The result is
    // null when the table has no cell at the index or the cell is of another class.
    std::shared_ptr<BasicTableViewCell> row(int index) {
        driver.root().layoutIfNeeded();
        return std::dynamic_pointer_cast<BasicTableViewCell>(table().cellForRowAtIndexPath(ui::IndexPath::forRow(index)));
    }
};

// Loads from the store anew instead of looking at the screen's copy, so it shows what a swipe
// really saved. An index past the last collection makes at() throw, which fails the test.
std::vector<std::string> storedPostIds(std::size_t collection) {
    const auto collections = BookmarkManager::shared().loadCollections();
    std::vector<std::string> ids;
    for (const auto& post : collections.at(collection).posts) ids.push_back(post.id);
    return ids;
}

}  // namespace

TEST(BookmarksVC, ListsThePostsInFilingOrderAndASwipeRemovesOnlyThatOne) {
    auto& store = BookmarkManager::shared();
    // "Other" is created first, so Trips has index 1; a screen that ignored currentIndex would
    // show the wrong title and one row instead of three.
    auto other = store.createCollection("Other");
    auto trips = store.createCollection("Trips");
    ASSERT_TRUE(other && trips);
    store.addPost(other->id, {"X", "https://www.facebook.com/p/x", "12/01/2026", "", false});
    // The three posts cover a real image, no thumbnail, and text that yields no image; the last
    // two must fall back to the placeholder. Their dates differ in format because a row shows the
    // stored text as it is.
    store.addPost(trips->id, {"A", "https://www.facebook.com/p/a", "12/16/2026", thumbnailOf(Qt::red), true});
    store.addPost(trips->id, {"B", "https://www.facebook.com/p/b", "16.12.2026", "", false});
    store.addPost(trips->id, {"C", "https://www.facebook.com/p/c", "2026/12/17", "%%%", true});

    BookmarksScreen s(1);
    EXPECT_EQ(s.screen->collectionTitleLabel.lock()->text(), "Trips");
    EXPECT_TRUE(s.screen->emptyView.lock()->isHidden());
    ASSERT_EQ(s.table().numberOfRowsInSection(0), 3);
    struct Row {
        const char* title;
        const char* date;
        bool placeholder;
    };
    const Row rows[] = {{"Video", "12/16/2026", false}, {"Post", "16.12.2026", true}, {"Video", "2026/12/17", true}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.row(i)->lblTitle.lock()->text(), rows[i].title);
        EXPECT_EQ(s.row(i)->lblDesc.lock()->text(), rows[i].date);
        EXPECT_EQ(showsPlaceholder(*s.row(i)->imgView.lock()), rows[i].placeholder);
        EXPECT_EQ(s.table().rectForRowAtIndexPath(ui::IndexPath::forRow(i)).height, 80);
    }
    s.driver.savePng("bookmarks");

    // Row 1 is B. Once it is gone, C moves up from row 2 to row 1, which the date check below
    // confirms.
    s.driver.swipeRow(s.table(), ui::IndexPath::forRow(1), 300);
    s.driver.advance(0.5);
    EXPECT_EQ(storedPostIds(1), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(storedPostIds(0), std::vector<std::string>{"X"}) << "other collections stay";
    ASSERT_EQ(s.table().numberOfRowsInSection(0), 2);
    EXPECT_EQ(s.row(1)->lblDesc.lock()->text(), "2026/12/17");

    // The counter just limits the swipes to two. Both go to row 0, because the remaining post
    // moves up there after the first.
    for (int left = 2; left > 0; --left) {
        s.driver.swipeRow(s.table(), ui::IndexPath::forRow(0), 300);
        s.driver.advance(0.5);
    }
    EXPECT_TRUE(storedPostIds(1).empty());
    EXPECT_FALSE(s.screen->emptyView.lock()->isHidden());
    EXPECT_TRUE(s.table().isHidden());
}

TEST(BookmarksVC, ASwipeOnAPostFiledTwiceLeavesTheRowsTheStoreHolds) {
    auto& store = BookmarkManager::shared();
    auto trips = store.createCollection("Trips");
    ASSERT_TRUE(trips);
    const BookmarkedPost twice{"A", "https://www.facebook.com/p/a", "12/16/2026", "", true};
    store.addPost(trips->id, twice);
    store.addPost(trips->id, {"B", "https://www.facebook.com/p/b", "12/17/2026", "", false});
    store.addPost(trips->id, twice);
    store.addPost(trips->id, {"C", "https://www.facebook.com/p/c", "12/18/2026", "", false});

    BookmarksScreen s(0);
    ASSERT_EQ(s.table().numberOfRowsInSection(0), 4);
    // The rows are A, B, A, C. The store removes by id, so both A entries go and four rows must
    // become two; taking out just the swiped row would leave three rows over two posts.
    s.driver.swipeRow(s.table(), ui::IndexPath::forRow(2), 300);
    s.driver.advance(0.5);
    ASSERT_EQ(storedPostIds(0), (std::vector<std::string>{"B", "C"})) << "the store removes every entry of the post";
    ASSERT_EQ(s.table().numberOfRowsInSection(0), 2);
    EXPECT_EQ(s.row(0)->lblDesc.lock()->text(), "12/17/2026");
    EXPECT_EQ(s.row(1)->lblDesc.lock()->text(), "12/18/2026");
    s.driver.savePng("bookmarks-after-double-delete");
}

TEST(BookmarksVC, ARenameTheStoreRefusesChangesNothing) {
    auto& store = BookmarkManager::shared();
    // The left side of && runs first, so Trips is stored first and is the collection at index 0.
    ASSERT_TRUE(store.createCollection("Trips") && store.createCollection("Food"));
    BookmarksScreen s(0);
    struct Case {
        const char* name;
        const char* shown;
    };
    // Another collection's exact name is refused; an empty text does nothing; a case change is a new name.
    const Case cases[] = {{"Food", "Trips"}, {"", "Trips"}, {"FOOD", "FOOD"}};
    // The rounds share one screen and one store, so each starts from the name the round before
    // left. "FOOD" comes last because it succeeds, while the earlier rounds expect "Trips".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.driver.tap("optionsButton");
        s.driver.finishTransitions();
        ASSERT_TRUE(s.driver.tapAlertAction("Rename Collection"));
        s.driver.finishTransitions();
        auto rename = s.driver.topAlert();
        ASSERT_NE(rename, nullptr);
        rename->textFields().front()->setText(c.name);
        ASSERT_TRUE(s.driver.tapAlertAction("Create"));
        s.driver.finishTransitions();
        EXPECT_EQ(s.driver.topAlert(), nullptr) << "no message";
        EXPECT_EQ(s.screen->collectionTitleLabel.lock()->text(), c.shown);
        EXPECT_EQ(store.loadCollections().front().name, c.shown);
    }
}
