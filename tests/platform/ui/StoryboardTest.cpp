// Storyboards and interface files: a tab controller of three navigation stacks loads with every
// outlet and action connected, and each fault is reported with its scene, view and JSON path.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/TabBarController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/storyboard/ClassRegistry.h"
#include "platform/ui/storyboard/InterfaceFile.h"
#include "platform/ui/storyboard/Storyboard.h"
#include "platform/ui/testing/Driver.h"

using namespace ui;

namespace {

// The controller behind the three list scenes. Its outlets are weak, so the view tree alone
// decides how long the views live, and a test has to lock an outlet before using it.
class ListScreen : public ViewController {
public:
    std::weak_ptr<View> emptyView;
    std::weak_ptr<Label> titleLabel;
    std::weak_ptr<Button> addButton;
    // Counts the action's calls, which shows that a tap reached this very screen and not another
    // instance of the class.
    int adds = 0;
    void addButtonAction() { ++adds; }
};

// Serves as the owner of an interface file: the file's views are connected to an existing Badge,
// which is not itself created from the file.
class Badge : public View {
public:
    std::weak_ptr<Label> lblTitle;
    int closes = 0;
    void btnCloseAct() { ++closes; }
};

// Several tests call this on the one shared registry, so registering a name again has to be
// harmless. The strings are the names the JSON must use, and they are matched exactly: the colon
// at the end of a selector is part of it.
void registerClasses() {
    auto& registry = ClassRegistry::shared();
    registry.controller<ListScreen>("ListScreen")
        .outlet("emptyView", &ListScreen::emptyView)
        .outlet("titleLabel", &ListScreen::titleLabel)
        .outlet("addButton", &ListScreen::addButton)
        .action("addButtonAction:", &ListScreen::addButtonAction);
    registry.view<Badge>("Badge").outlet("lblTitle", &Badge::lblTitle).action("btnCloseAct:", &Badge::btnCloseAct);
}

// One list scene: a title under the safe area, an empty view, a button wired to its action.
std::string listScene(const std::string& id, const std::string& title) {
    // The id prefixes every view, so "find" yields findTitle, findEmpty and findAdd, and ids stay
    // distinct across the scenes. The fault test searches this text literally, line breaks and
    // spaces included, and its paths count on the order here: title 0, empty view 1, button 2.
    // Changing the layout means changing those cases too.
    return R"({"id": ")" + id + R"(", "class": "ListScreen", "storyboardIdentifier": ")" + id + R"(",
      "view": {"properties": {"backgroundColor": {"color": "systemBackground"}}, "subviews": [
        {"class": "Label", "id": ")" + id + R"(Title", "properties": {"text": ")" + title + R"(", "font": "28 bold"}},
        {"id": ")" + id + R"(Empty", "frame": [0, 300, 390, 200], "autoresizing": ["flexibleWidth"],
         "properties": {"hidden": true, "cornerRadius": 12, "borderColor": {"color": "systemGray3"}}},
        {"class": "Button", "id": ")" + id + R"(Add", "properties": {"title": "Add", "titleColor": {"color": "#FF0000", "alpha": 0.5}},
         "actions": [{"event": "touchUpInside", "selector": "addButtonAction:"}]}],
       "constraints": [
        {"first": ")" + id + R"(Title.top", "second": "safeArea.top", "constant": 8},
        {"first": ")" + id + R"(Title.leading", "second": "safeArea.leading", "constant": 20},
        {"first": ")" + id + R"(Add.centerY", "second": ")" + id + R"(Title.centerY"},
        {"first": ")" + id + R"(Add.trailing", "second": "safeArea.trailing", "constant": -20},
        {"first": ")" + id + R"(Add.width", "constant": 60}]},
      "outlets": {"titleLabel": ")" + id + R"(Title", "emptyView": ")" + id + R"(Empty", "addButton": ")" + id + R"(Add"}})";
}

std::string tabsStoryboard() {
    // The order of the scenes fixes the indexes in the expected paths: tabs is 0, the navigation
    // controllers are 1 to 3, then find is 4, history 5 and collections 6. The tabs and roots
    // refer to scenes that come later in the list, so references must work forwards.
    return R"({"initialScene": "tabs", "scenes": [
      {"id": "tabs", "class": "TabBarController", "storyboardIdentifier": "BaseTab", "tabs": ["findNav", "historyNav", "collectionsNav"]},
      {"id": "findNav", "class": "NavigationController", "root": "find", "tabBarItem": {"title": "Find", "image": "folder.fill"}},
      {"id": "historyNav", "class": "NavigationController", "root": "history", "tabBarItem": {"title": "History", "image": "trash"}},
      {"id": "collectionsNav", "class": "NavigationController", "root": "collections", "tabBarItem": {"title": "Collections", "image": "folder.badge.plus"}},
      )" + listScene("find", "Find") + "," + listScene("history", "History") + "," +
           listScene("collections", "Collections") + "]}";
}

}  // namespace

TEST(Storyboard, LoadsATabControllerOfThreeNavigationStacksWithEveryOutletConnected) {
    registerClasses();
    auto board = Storyboard::fromJson(tabsStoryboard(), "Test.storyboard.json");
    // The message is guarded because error() may only be read when there is no value.
    ASSERT_TRUE(board.has_value()) << (board ? "" : board.error().front());
    auto tabs = (*board)->instantiateViewController<TabBarController>("BaseTab");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->viewControllers().size(), 3u);
    // Views load only when first shown.
    auto firstNav = std::dynamic_pointer_cast<NavigationController>(tabs->viewControllers()[0]);
    ASSERT_NE(firstNav, nullptr);
    // Has to be checked before the window shows the tabs, since showing them loads the first
    // screen's view.
    EXPECT_FALSE(firstNav->topViewController()->isViewLoaded());

    ui::testing::Driver driver;
    // The controllers' window is built on the driver's host window, so the driver's taps and
    // lookups reach the views that the tab controller shows.
    auto window = Window::make(&driver.window());
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    const char* names[] = {"find", "history", "collections"};
    const char* titles[] = {"Find", "History", "Collections"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        // Selecting the tab brings its screen up, which loads the view and fills the outlets
        // locked below. The tab is found by its title, not by its scene id.
        driver.tap(std::string("tab:") + titles[i]);
        auto nav = std::dynamic_pointer_cast<NavigationController>(tabs->viewControllers()[static_cast<std::size_t>(i)]);
        auto screen = std::dynamic_pointer_cast<ListScreen>(nav->topViewController());
        ASSERT_NE(screen, nullptr);
        // The screen knows the board it came from and both containers around it, although the JSON
        // states these links only from the container's side.
        EXPECT_EQ(screen->storyboard(), *board);
        EXPECT_EQ(screen->navigationController(), nav.get());
        EXPECT_EQ(screen->tabBarController(), tabs.get());
        auto title = screen->titleLabel.lock();
        auto empty = screen->emptyView.lock();
        auto add = screen->addButton.lock();
        ASSERT_TRUE(title && empty && add);
        // Compares pointers: the outlet must hold the very label that is in the shown tree, not an
        // equal copy.
        EXPECT_EQ(title, driver.find<Label>(std::string(names[i]) + "Title"));
        EXPECT_EQ(title->text(), titles[i]);
        EXPECT_TRUE(empty->isHidden());
        EXPECT_EQ(empty->cornerRadius(), 12);
        // Placed by its constraints under the safe area.
        const Rect placed = title->convertRect(title->bounds(), nullptr);
        EXPECT_EQ(placed.y, Window::kPhoneSafeArea.top + 8);
        EXPECT_EQ(placed.x, 20);
        // The trailing constant is -20 because the button's right edge lies 20 points inside the
        // safe area's edge.
        EXPECT_EQ(add->convertRect(add->bounds(), nullptr).maxX(), HostWindow::kDefaultWidth - 20);
        driver.tap(*add);
        // Exactly 1 on each turn of the loop, because every tab has its own ListScreen with its
        // own counter.
        EXPECT_EQ(screen->adds, 1);
    }
    // Checked on the board, so it covers the scenes of all three tabs at once.
    EXPECT_TRUE((*board)->unconnectedOutlets().empty());
    // Every instantiation makes fresh controllers.
    auto again = (*board)->instantiateViewController("BaseTab");
    EXPECT_NE(again, tabs);
    EXPECT_NE((*board)->instantiateInitialViewController(), nullptr);
}

TEST(Storyboard, NamesTheSceneTheViewAndWhatIsMissing) {
    registerClasses();
    struct Case {
        const char* name;
        // The text to look for in the good storyboard and what replaces it. Each case changes one
        // place, so the first fault can be traced to it.
        std::string from, to;
        std::string expected;
    };
    const std::string good = tabsStoryboard();
    // A path counts from zero through the JSON: /scenes/6/view/subviews/2/actions/0/selector is
    // the collections scene, its third subview, the button, and that button's first action. The
    // action case needs the long search text, because the selector reads the same in all three
    // scenes and only the constraint after it names collections.
    const Case cases[] = {
        {"outlet", R"("titleLabel": "historyTitle")", R"("titelLabel": "historyTitle")",
         R"(scene "history" (ListScreen), view "historyTitle": no outlet "titelLabel" in class ListScreen at /scenes/5/outlets/titelLabel)"},
        {"outlet's view", R"("emptyView": "findEmpty")", R"("emptyView": "findEmptyView")",
         R"(scene "find" (ListScreen), view "findEmptyView": no view with the id "findEmptyView" for the outlet "emptyView" at /scenes/4/outlets/emptyView)"},
        {"outlet's type", R"("titleLabel": "findTitle")", R"("titleLabel": "findAdd")",
         R"(view "findAdd": the view does not fit the outlet "titleLabel" of class ListScreen at /scenes/4/outlets/titleLabel)"},
        {"action", R"("selector": "addButtonAction:"}]}],
       "constraints": [
        {"first": "collections)",
         R"("selector": "addButtonAction"}]}],
       "constraints": [
        {"first": "collections)",
         R"(scene "collections" (ListScreen), view "collectionsAdd": no action "addButtonAction" in class ListScreen at /scenes/6/view/subviews/2/actions/0/selector)"},
        {"view class", R"("class": "Label", "id": "historyTitle")", R"("class": "Lable", "id": "historyTitle")",
         R"(view "historyTitle": unknown view class "Lable" at /scenes/5/view/subviews/0/class)"},
        {"controller class", R"("id": "find", "class": "ListScreen")", R"("id": "find", "class": "FindScreen")",
         R"(scene "find" (FindScreen): unknown controller class "FindScreen" at /scenes/4/class)"},
        {"property", R"("hidden": true, "cornerRadius": 12)", R"("hidden": true, "cornerRadios": 12)",
         R"(view "findEmpty": no property "cornerRadios" in class View at /scenes/4/view/subviews/1/properties/cornerRadios)"},
        {"property value", R"("font": "28 bold")", R"("font": "huge")",
         R"(view "findTitle": the value "huge" does not fit the property "font" at /scenes/4/view/subviews/0/properties/font)"},
        {"tab", R"("historyNav", "collectionsNav"])", R"("historyNav", "collectionNav"])",
         R"(scene "tabs" (TabBarController): no scene with the id "collectionNav" at /scenes/0/tabs/2)"},
        {"constraint item", R"({"first": "historyTitle.top")", R"({"first": "historyTitel.top")",
         R"(view "historyTitel": no view with the id "historyTitel" at /scenes/5/view/constraints/0/first)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = good;
        // Takes the first match. Text shared by the list scenes, such as the font, is therefore
        // changed in find, the first of them, which is why those faults name findTitle and
        // findEmpty.
        const auto at = text.find(c.from);
        // Catches a search text that no longer occurs in the storyboard; without this, replace
        // would throw on npos.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        auto board = Storyboard::fromJson(text, "Test.storyboard.json");
        ASSERT_FALSE(board.has_value());
        // The first fault is the cause; a view that could not be made may leave others after it.
        EXPECT_NE(board.error().front().find(c.expected), std::string::npos) << board.error().front();
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix: the file name comes first in the message.
        EXPECT_EQ(board.error().front().rfind("Test.storyboard.json: ", 0), 0u);
    }
}

TEST(InterfaceFile, ConnectsTheOwnersOutletsAndActions) {
    registerClasses();
    // The outlets at the end belong to the owner, and the button's selector is looked up on the
    // owner as well. There are no scenes, so paths start at the file's own members.
    const std::string file = R"({"owner": "Badge", "views": [
        {"class": "View", "id": "card", "frame": [0, 0, 200, 100], "subviews": [
          {"class": "Label", "id": "title", "frame": [10, 10, 180, 20], "properties": {"text": "Hello"}},
          {"class": "Button", "id": "close", "frame": [10, 50, 80, 30], "properties": {"title": "Close"},
           "actions": [{"event": "touchUpInside", "selector": "btnCloseAct:"}]}]}],
      "outlets": {"lblTitle": "title"}})";
    auto owner = std::make_shared<Badge>();
    // The owner is passed as a raw pointer, so the shared pointer above has to keep the Badge
    // alive until the button has been tapped.
    auto views = InterfaceFile::fromJson(file, "Badge.xib.json", OutletOwner{nullptr, owner.get()});
    ASSERT_TRUE(views.has_value()) << views.error().front();
    // Just the card is returned; the label and the button hang below it as subviews.
    ASSERT_EQ(views->size(), 1u);
    ASSERT_NE(owner->lblTitle.lock(), nullptr);
    EXPECT_EQ(owner->lblTitle.lock()->text(), "Hello");

    ui::testing::Driver driver;
    // From here the card has two owners, the returned list and the root view.
    driver.root().addSubview(views->front());
    driver.tap("close");
    EXPECT_EQ(owner->closes, 1);

    // The outlets are weak: the views go with their tree.
    views->clear();
    // Removes the card, the view added last. Both this and clearing the list are needed: while
    // either still holds the card, the label lives on and the weak outlet can be locked.
    driver.root().subviews().back()->removeFromSuperview();
    EXPECT_EQ(owner->lblTitle.lock(), nullptr);

    auto wrongOwner = std::make_shared<View>();
    // The same file with a plain View as owner. The class is checked against the file's "owner",
    // so the load is refused as a whole.
    auto refused = InterfaceFile::fromJson(file, "Badge.xib.json", OutletOwner{nullptr, wrongOwner.get()});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().front(), "Badge.xib.json: the owner is not a Badge at /owner");
}

namespace {

// The class of the prototype cell. The inherited constructors let it be made just as a
// TableViewCell is, and each cell made from the prototype gets its own label in the outlet.
class RowCell : public TableViewCell {
public:
    using TableViewCell::TableViewCell;
    std::weak_ptr<Label> lblTitle;
};

// One object is controller, data source and delegate, so the table's references can both name
// "owner" and reach it.
class RowsScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    std::weak_ptr<TableView> tableView;
    int numberOfRowsInSection(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath indexPath) override {
        // Yields null if the dequeued cell is not a RowCell, for example when the prototype names
        // another class. The title is then left alone and null is returned.
        auto cell = std::dynamic_pointer_cast<RowCell>(table.dequeueReusableCell("cell", indexPath));
        if (auto title = cell ? cell->lblTitle.lock() : nullptr) title->setText("Row " + std::to_string(indexPath.row));
        return cell;
    }
    // Fixed at 80, so three rows take 240 of the table's 844 points and all of them are visible
    // without scrolling.
    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath) override { return 80; }
};

}  // namespace

TEST(Storyboard, TablesTakeTheirPrototypeCellsAndPointTheirReferencesAtTheScreen) {
    auto& registry = ClassRegistry::shared();
    registry.controller<RowsScreen>("RowsScreen").outlet("tableView", &RowsScreen::tableView);
    // The second name is the base class in the registry. Through it RowCell can be used where the
    // storyboard expects a table cell.
    registry.view<RowCell>("RowCell", "TableViewCell").outlet("lblTitle", &RowCell::lblTitle);
    // In references, "owner" stands for the scene's controller. The prototype has its own content,
    // constraints and outlets: its lblTitle belongs to the cell, while tableView at the end
    // belongs to the screen.
    const std::string text = R"({"initialScene": "rows", "scenes": [{"id": "rows", "class": "RowsScreen",
      "view": {"subviews": [{"class": "TableView", "id": "table", "frame": [0, 0, 390, 844],
        "references": {"dataSource": "owner", "delegate": "owner"},
        "prototypes": [{"reuseIdentifier": "cell", "class": "RowCell",
          "content": [{"class": "Label", "id": "title", "properties": {"font": "16 semibold"}}],
          "constraints": [{"first": "title.leading", "second": "contentView.leading", "constant": 16},
                          {"first": "title.centerY", "second": "contentView.centerY"}],
          "outlets": {"lblTitle": "title"}}]}]},
      "outlets": {"tableView": "table"}}]})";
    auto board = Storyboard::fromJson(text, "Rows.storyboard.json");
    ASSERT_TRUE(board.has_value()) << board.error().front();
    auto screen = std::dynamic_pointer_cast<RowsScreen>((*board)->instantiateInitialViewController());
    ui::testing::Driver driver;
    auto window = Window::make(&driver.window());
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    // Forces the layout now, so that the table has its cells before visibleCells is read.
    driver.root().layoutIfNeeded();
    auto table = screen->tableView.lock();
    ASSERT_NE(table, nullptr);
    // The cast is needed because RowsScreen has several bases: its data source part can lie at a
    // different address than the object itself.
    EXPECT_EQ(table->dataSource().get(), static_cast<TableViewDataSource*>(screen.get()));
    ASSERT_EQ(table->visibleCells().size(), 3u);
    // Rows count from zero, so row 1 is the second cell and its text is "Row 1".
    auto second = std::dynamic_pointer_cast<RowCell>(table->cellForRowAtIndexPath(IndexPath::forRow(1)));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->lblTitle.lock()->text(), "Row 1");
    EXPECT_EQ(table->rectForRowAtIndexPath(IndexPath::forRow(1)).height, 80);
    // Measured in the cell's own coordinates, so the 16 is the leading constant whatever the row's
    // place in the table.
    EXPECT_EQ(second->lblTitle.lock()->convertRect(second->lblTitle.lock()->bounds(), second.get()).x, 16);

    // The 11 is the length of TableView with its two quotes. The copy leaves text as it was, and
    // the view keeps its references, which ScrollView does not have.
    const std::string wrongClass = std::string(text).replace(text.find("\"TableView\""), 11, "\"ScrollView\"");
    auto refused = Storyboard::fromJson(wrongClass, "Rows.storyboard.json");
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().front().find(R"(view "table": no reference "dataSource" in class ScrollView)"), std::string::npos)
        << refused.error().front();
}

TEST(Storyboard, ListsTheOutletsASceneLeavesUnconnected) {
    registerClasses();
    std::string text = tabsStoryboard();
    // Starts with the comma before the entry, so the JSON stays valid once it is erased.
    const std::string connected = R"(, "emptyView": "historyEmpty")";
    text.erase(text.find(connected), connected.size());
    auto board = Storyboard::fromJson(text, "Test.storyboard.json");
    // A missing outlet does not stop the load, unlike an outlet with a wrong name; it is only
    // listed on the finished board.
    ASSERT_TRUE(board.has_value()) << board.error().front();
    // The whole list is compared, so the outlets that are still connected must not appear. The
    // path ends at outlets because there is no entry to point to.
    EXPECT_EQ((*board)->unconnectedOutlets(),
              std::vector<std::string>{R"(Test.storyboard.json: scene "history" (ListScreen): the outlet "emptyView" of class ListScreen is not connected at /scenes/5/outlets)"});
}
