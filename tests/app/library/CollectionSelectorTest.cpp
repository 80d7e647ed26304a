// The save-to-collection sheet over a screen in a real window, filing into the real store of
// the temporary home: a chosen row, a drag that closes it, and the create dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/library/views/CollectionSelector.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/Driver.h"

namespace {

// Sheet positions are measured against this height. The layout test below expects a top of 344 and
// a sheet of 500, which together make 844.
constexpr double kScreenHeight = ui::HostWindow::kDefaultHeight;

BookmarkedPost samplePost() {
    return {"5B1E0A36-2F0C-4C57-9D5E-2A9C1F0B7E11", "https://www.facebook.com/share/p/1", "12/18/2026", "", true};
}

// A plain screen in the key window that presents the sheet as the openers do.
struct SheetOverScreen {
    ui::testing::Driver driver;
    std::shared_ptr<ui::Window> window = ui::Window::make(&driver.window());
    std::shared_ptr<ui::ViewController> screen = ui::ViewController::make();
    std::shared_ptr<CollectionSelectorViewController> sheet;

    SheetOverScreen() {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        driver.finishTransitions();
        sheet = ui::ViewController::make<CollectionSelectorViewController>(samplePost());
        // The screen both presents the sheet and is its delegate. It is set before presenting, so
        // it is in place by the time a row can be chosen.
        sheet->delegate = screen;
        // Presented without the standard animation, since the sheet springs in by itself. The
        // clock is then moved past that, so each test starts with a sheet at rest.
        screen->presentViewController(sheet, false);
        driver.runUntilIdle();
        driver.advance(0.4);  // the spring-in
        driver.root().layoutIfNeeded();
    }
    // Stays true while the sheet slides out, because the screen lets go of it when the closing has
    // finished.
    bool sheetIsUp() const { return screen->presentedViewController() == sheet; }
    // Converted to window coordinates with the view's current transform included, so the value
    // follows the sheet during a drag or a slide.
    double sheetTop() const { return sheet->containerView->convertRect(sheet->containerView->bounds(), nullptr).y; }
    std::shared_ptr<CollectionCell> row(int index) const {
        return std::dynamic_pointer_cast<CollectionCell>(sheet->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(index)));
    }
    // Enters a name in the create dialog and confirms it. A failing ASSERT ends just this helper,
    // and the calling test goes on. The error alert that follows a taken name is left up for the
    // caller.
    void create(const std::string& name) {
        driver.tap(*sheet->createButton);
        driver.finishTransitions();
        auto alert = driver.topAlert();
        ASSERT_NE(alert, nullptr);
        ASSERT_EQ(alert->textFields().size(), 1u);
        alert->textFields().front()->setText(name);
        ASSERT_TRUE(driver.tapAlertAction("Create"));
        driver.finishTransitions();
    }
};

// The store prints a line of its own when a post is filed, so the wanted line is searched for
// instead of comparing the whole output.
bool printed(const core::testing::ConsoleCapture& console, const std::string& line) {
    for (const auto& l : console.lines()) {
        if (l == line) return true;
    }
    return false;
}

}  // namespace

TEST(CollectionSelector, FilesThePostOnATapAndTellsTheScreenOnlyAfterItHasClosed) {
    auto& store = BookmarkManager::shared();
    auto trips = store.createCollection("Trips");
    auto food = store.createCollection("Food");
    ASSERT_TRUE(trips && food);
    // Gives Trips one post and leaves Food empty, so the labels must show both the singular "1
    // post" and the plural "0 posts".
    store.addPost(trips->id, samplePost());

    SheetOverScreen s;
    EXPECT_DOUBLE_EQ(s.sheetTop(), kScreenHeight - CollectionSelectorViewController::kSheetHeight);
    EXPECT_EQ(s.sheet->view()->backgroundColor(), ui::Color::black().withAlphaComponent(0.5));
    EXPECT_TRUE(s.sheet->emptyStateView->isHidden());
    ASSERT_TRUE(s.row(0) && s.row(1));
    EXPECT_EQ(s.row(0)->nameLabel->text(), "Trips");
    EXPECT_EQ(s.row(0)->countLabel->text(), "1 post");
    EXPECT_EQ(s.row(1)->countLabel->text(), "0 posts");
    EXPECT_EQ(s.sheet->tableView->rectForRowAtIndexPath(ui::IndexPath::forRow(1)).height, 70);
    s.driver.savePng("collection-sheet");

    core::testing::ConsoleCapture console;
    auto chosen = s.row(1);
    s.driver.tap(*chosen);
    // Checkmark and filing at once, about 60 points from the row's trailing edge.
    auto check = chosen->contentView().viewWithIdentifier("checkmark");
    ASSERT_NE(check, nullptr);
    // The checkmark is 30 wide and starts 60 before the row's end, so its centre lies 15 further:
    // in a row 390 wide, 390 - 60 + 15 = 345.
    EXPECT_DOUBLE_EQ(check->center().x, chosen->bounds().width - 60 + 15);
    EXPECT_DOUBLE_EQ(check->bounds().width, 30);
    ASSERT_EQ(store.loadCollections().at(1).posts, std::vector<BookmarkedPost>{samplePost()});
    s.driver.advance(0.3);
    s.driver.savePng("collection-sheet-chosen");

    // The times add up from the tap: at 0.79 s the sheet still rests, at 1.06 s it is sliding out,
    // at 1.11 s it is gone. That brackets a pause of about 0.8 s and a slide of 0.3 s, so a change
    // to either breaks these steps.
    s.driver.advance(0.49);
    EXPECT_TRUE(s.sheetIsUp());
    EXPECT_DOUBLE_EQ(s.sheetTop(), kScreenHeight - CollectionSelectorViewController::kSheetHeight) << "not closing yet";
    s.driver.advance(0.02 + 0.25);
    EXPECT_TRUE(s.sheetIsUp()) << "still sliding out";
    EXPECT_FALSE(printed(console, "Kaydedildi: Food"));
    s.driver.advance(0.05);
    EXPECT_FALSE(s.sheetIsUp());
    EXPECT_TRUE(printed(console, "Kaydedildi: Food"));

    // The console line comes with the closing, but the alert follows a little later, so none is up
    // at this instant. The next 0.1 s and its transition bring it.
    EXPECT_EQ(s.driver.topAlert(), nullptr);
    s.driver.advance(0.1);
    s.driver.finishTransitions();
    auto alert = s.driver.topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "Success");
    EXPECT_EQ(alert->message(), "This post has been added to the 'Food' collection.");
    EXPECT_EQ(alert->actionTitles(), std::vector<std::string>{"OK"});
}

TEST(CollectionSelector, ADownwardDragClosesItPastItsThresholdsWithoutFilingAnything) {
    struct Case {
        const char* name;
        double distance;
        double velocity;  // of the release, points per second
        bool closes;
    };
    // Distance and release speed count separately: 200 points at speed 0 close the sheet, and so
    // do 60 points at 900, while 100 points at speed 0 do not.
    const Case cases[] = {
        {"a slow 100-point drag springs back", 100, 0, false},
        {"a slow drag past 150 points", 200, 0, true},
        {"a short fast flick", 60, 900, true},
        {"an upward drag", -80, 0, false},
    };
    auto& store = BookmarkManager::shared();
    ASSERT_TRUE(store.createCollection("Trips"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetOverScreen s;
        core::testing::ConsoleCapture console;
        const ui::Point grip{100, s.sheetTop() + 40};  // on the title, above the list
        s.driver.fling(grip, {0, c.distance}, {0, c.velocity}, c.velocity > 0 ? 0 : 0.2);
        s.driver.advance(0.35);
        EXPECT_EQ(s.sheetIsUp(), !c.closes);
        if (!c.closes) {
            // Springing back has to end at exactly the identity transform, or the sheet would stay
            // offset from its laid-out place.
            EXPECT_TRUE(s.sheet->containerView->transform().isIdentity());
            EXPECT_DOUBLE_EQ(s.sheetTop(), kScreenHeight - CollectionSelectorViewController::kSheetHeight);
        }
        EXPECT_TRUE(store.loadCollections().front().posts.empty());
        EXPECT_TRUE(console.lines().empty());
    }
}

TEST(CollectionSelector, CreatesCollectionsAndRefusesATakenName) {
    SheetOverScreen s;
    EXPECT_FALSE(s.sheet->emptyStateView->isHidden());
    EXPECT_TRUE(s.sheet->tableView->isHidden());
    s.driver.savePng("collection-sheet-empty");

    s.create("");
    EXPECT_EQ(s.driver.topAlert(), nullptr) << "an empty name does nothing";
    EXPECT_TRUE(BookmarkManager::shared().loadCollections().empty());

    s.create("Trips");
    // The first collection switches the open sheet from the empty state to the list, without
    // presenting it again.
    EXPECT_TRUE(s.sheet->emptyStateView->isHidden());
    EXPECT_FALSE(s.sheet->tableView->isHidden());
    s.driver.root().layoutIfNeeded();
    ASSERT_NE(s.row(0), nullptr);
    EXPECT_EQ(s.row(0)->nameLabel->text(), "Trips");
    EXPECT_EQ(s.row(0)->countLabel->text(), "0 posts");

    s.create("Trips");
    auto error = s.driver.topAlert();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->alertTitle(), "Error");
    EXPECT_EQ(error->message(), "A collection with this name already exists.");
    EXPECT_EQ(error->actionTitles(), std::vector<std::string>{"OK"});
    // The alert lies over the sheet, so it has to be closed before the create button can be tapped
    // again.
    ASSERT_TRUE(s.driver.tapAlertAction("OK"));
    s.driver.finishTransitions();

    // Spaces count as a name; the new collection comes last and is not chosen.
    s.create("   ");
    s.driver.root().layoutIfNeeded();
    // The two are "Trips" and the spaces; the empty name and the second "Trips" added nothing.
    ASSERT_EQ(s.sheet->collections.size(), 2u);
    EXPECT_EQ(s.row(1)->nameLabel->text(), "   ");
    EXPECT_TRUE(s.sheetIsUp());
    for (const auto& collection : BookmarkManager::shared().loadCollections()) EXPECT_TRUE(collection.posts.empty());
}

TEST(CollectionSelector, EscapeClosesItAsALongDragDoesAndFirstClosesItsOwnAlert) {
    auto& store = BookmarkManager::shared();
    ASSERT_TRUE(store.createCollection("Trips"));
    SheetOverScreen s;
    core::testing::ConsoleCapture console;

    // Over the create dialog, Escape cancels the dialog and leaves the sheet up.
    s.driver.tap(*s.sheet->createButton);
    s.driver.finishTransitions();
    ASSERT_NE(s.driver.topAlert(), nullptr);
    s.driver.key(ui::KeyPress::Key::escape);
    s.driver.finishTransitions();
    EXPECT_EQ(s.driver.topAlert(), nullptr);
    EXPECT_TRUE(s.sheetIsUp());

    // Then it slides out over 0.3 s; nothing is filed and the screen is told nothing.
    s.driver.key(ui::KeyPress::Key::escape);
    s.driver.key(ui::KeyPress::Key::escape);  // a second press while it slides changes nothing
    s.driver.advance(0.25);
    EXPECT_TRUE(s.sheetIsUp());
    // y grows downward, so a greater top means that the sheet is on its way out, here after 0.25 s
    // of the 0.3 s.
    EXPECT_GT(s.sheetTop(), kScreenHeight - CollectionSelectorViewController::kSheetHeight);
    s.driver.advance(0.1);
    EXPECT_FALSE(s.sheetIsUp());
    // Waits well past the point at which the success alert follows a chosen row, so its absence
    // means that none is coming.
    s.driver.advance(1.0);
    s.driver.finishTransitions();
    EXPECT_EQ(s.driver.topAlert(), nullptr);
    EXPECT_TRUE(console.lines().empty());
    EXPECT_TRUE(store.loadCollections().front().posts.empty());
}

TEST(CollectionSelector, ANameTypedOnTheKeyboardIsStoredWholeEmojiIncluded) {
    SheetOverScreen s;
    s.driver.tap(*s.sheet->createButton);
    s.driver.finishTransitions();
    ASSERT_NE(s.driver.topAlert(), nullptr);
    // Each of these emoji is one code point above U+FFFF, which takes two UTF-16 units and four
    // UTF-8 bytes. Input handled unit by unit could split them, so the stored name is compared
    // whole.
    s.driver.typeKeys("Food 🍕🍣 & Drinks");
    s.driver.key(ui::KeyPress::Key::returnKey);
    s.driver.finishTransitions();
    const auto collections = BookmarkManager::shared().loadCollections();
    ASSERT_EQ(collections.size(), 1u);
    EXPECT_EQ(collections.front().name, "Food 🍕🍣 & Drinks");
    s.driver.root().layoutIfNeeded();
    ASSERT_NE(s.row(0), nullptr);
    EXPECT_EQ(s.row(0)->nameLabel->text(), "Food 🍕🍣 & Drinks");
    s.driver.savePng("collection-sheet-emoji-name");
}

TEST(CollectionSelector, LaysOutTheSheetItsEmptyStateAndItsRows) {
    SheetOverScreen s;
    auto& sheet = *s.sheet;
    const ui::Size title = sheet.titleLabel->intrinsicContentSize();
    // 37 is the handle's top of 12, its height of 5 and a gap of 20; another 16 separate title and
    // table. With a title 24 high, the table would start at 77 and be 423 high.
    const double tableTop = 37 + title.height + 16;
    // The handle is centred, (390 - 40) / 2 = 175. The create button ends 20 before the right
    // edge, 390 - 20 - 32 = 338, level with the title's middle. Table and empty state share one
    // frame, as they take turns being shown.
    const struct {
        const char* name;
        const ui::View& view;
        ui::Rect frame;
    } parts[] = {
        {"handle", *sheet.handleView, {175, 12, 40, 5}},
        {"title", *sheet.titleLabel, {20, 37, title.width, title.height}},
        {"create", *sheet.createButton, {338, 37 + title.height / 2 - 16, 32, 32}},
        {"table", *sheet.tableView, {0, tableTop, 390, 500 - tableTop}},
        {"empty state", *sheet.emptyStateView, {0, tableTop, 390, 500 - tableTop}},
    };
    EXPECT_EQ(sheet.containerView->convertRect(sheet.containerView->bounds(), nullptr), (ui::Rect{0, 344, 390, 500}));
    for (const auto& p : parts) EXPECT_EQ(p.view.frame(), p.frame) << p.name;
    // Only the sheet's top corners are rounded.
    EXPECT_EQ(sheet.containerView->layer().maskedCorners(), ui::kMinXMinYCorner | ui::kMaxXMinYCorner);

    // No collections yet: the symbol, heading and hint stack in the middle of the empty state.
    ASSERT_FALSE(sheet.emptyStateView->isHidden());
    // The stack and its three parts are reached by their position among the subviews, so a change
    // of their order breaks the checks below.
    ASSERT_EQ(sheet.emptyStateView->subviews().size(), 1u);
    const auto& stack = *sheet.emptyStateView->subviews()[0];
    ASSERT_EQ(stack.subviews().size(), 3u);
    const auto& symbol = *stack.subviews()[0];
    const auto& heading = *stack.subviews()[1];
    const auto& hint = *stack.subviews()[2];
    const ui::Size h = heading.intrinsicContentSize(), n = hint.intrinsicContentSize();
    EXPECT_EQ(n.height, 2 * ui::Font::system(14).lineHeight());
    // The stack is as wide as its widest part, and at least the symbol's 80. Its height is the
    // three parts plus two gaps of 12, so the heading starts at 80 + 12 = 92 and the hint at 92 +
    // h.height + 12.
    const double width = std::max({80.0, h.width, n.width});
    const double height = 80 + 12 + h.height + 12 + n.height;
    EXPECT_EQ(stack.frame(), (ui::Rect{(390 - width) / 2, (500 - tableTop - height) / 2, width, height}));
    EXPECT_EQ(symbol.frame(), (ui::Rect{(width - 80) / 2, 0, 80, 80}));
    EXPECT_EQ(heading.frame(), (ui::Rect{(width - h.width) / 2, 92, h.width, h.height}));
    EXPECT_EQ(hint.frame(), (ui::Rect{(width - n.width) / 2, 104 + h.height, n.width, n.height}));

    // A row: folder symbol on the left, name over count, chevron on the right.
    s.create("Trips");
    s.driver.root().layoutIfNeeded();
    auto row = s.row(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->frame().height, CollectionSelectorViewController::kRowHeight);
    const ui::Rect content = row->contentView().bounds();
    const double name = ui::Font::system(16, ui::Font::semibold).lineHeight();
    const double middle = content.height / 2;
    EXPECT_EQ(row->iconView->frame(), (ui::Rect{16, middle - 24, 48, 48}));
    EXPECT_EQ(row->iconImageView->frame(), (ui::Rect{12, 12, 24, 24}));
    EXPECT_EQ(row->chevronImageView->frame(), (ui::Rect{content.width - 16 - 12, middle - 10, 12, 20}));
    // The text starts at 76: a margin of 16, the icon's 48 and a gap of 12. It ends 8 before the
    // chevron, which begins 28 from the right, so content 390 wide leaves 390 - 28 - 8 - 76 = 278.
    // The count stands 4 below the name, at 16 + name + 4.
    EXPECT_EQ(row->nameLabel->frame(), (ui::Rect{76, 16, content.width - 28 - 8 - 76, name}));
    EXPECT_EQ(row->countLabel->frame(), (ui::Rect{76, 20 + name, content.width - 28 - 8 - 76, ui::Font::system(14).lineHeight()}));
}
