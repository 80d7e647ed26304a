/*
 * Drives a real table view through simulated taps, drags, swipes and menus, and compares what it
 * shows with the list behind it. Rows plays both data source and delegate, so one object supplies
 * the texts, records selections and removes items when the delete action runs. Each test builds
 * its table with makeTable, which returns only after layout, when the first cells are loaded. Time
 * moves only when the driver is told to advance, so a test can look at the middle of an animation:
 * plain frames give the final layout, while presentation values give what is on screen at that
 * moment.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/testing/Driver.h"

using namespace ui;
using ui::testing::Driver;

namespace {
// Counts its own constructions, which lets a test tell a newly made cell from a reused one. The
// counter is shared by the whole program, so a test that reads it has to reset it first.
class TextCell : public TableViewCell {
public:
    explicit TextCell(std::string reuseIdentifier) : TableViewCell(std::move(reuseIdentifier)) {
        ++made;
        label->setFrame({16, 10, 300, 30});
        contentView().addSubview(label);
    }
    std::shared_ptr<Label> label = std::make_shared<Label>();
    static inline int made = 0;
};

// A list screen as the application's screens are: rows of text, 80 points high, a tap that
// deselects with animation, and trailing actions "Delete" (removes the row) and "Flag".
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(int count) {
        for (int i = 0; i < count; ++i) items.push_back("Row " + std::to_string(i));
    }
    int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(items.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath ip) override {
        // The cast result is used unchecked, so TextCell must be the class registered under
        // "cell". The text is set on each call because a reused cell still carries the text of the
        // row it showed before.
        auto cell = std::dynamic_pointer_cast<TextCell>(table.dequeueReusableCell("cell", ip));
        cell->label->setText(items[static_cast<std::size_t>(ip.row)]);
        return cell;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath) override { return 80; }
    void didSelectRowAtIndexPath(TableView& table, IndexPath ip) override {
        selected.push_back(ip.row);
        table.deselectRowAtIndexPath(ip, true);
    }
    std::shared_ptr<SwipeActionsConfiguration> trailingSwipeActionsConfigurationForRowAtIndexPath(TableView& table,
                                                                                                IndexPath ip) override {
        auto remove = ContextualAction::make(ContextualAction::Style::destructive, "Delete",
                                             [this, &table, ip](ContextualAction&, View&, auto completion) {
                                                 // The item goes before the table is told, so
                                                 // numberOfRowsInSection already answers the smaller
                                                 // count when the table handles the deletion. With
                                                 // the two calls swapped, the table could still be
                                                 // given the old count. The index path is the one
                                                 // captured when the actions were requested, so they
                                                 // must be asked for again once rows have moved.
                                                 items.erase(items.begin() + ip.row);
                                                 table.deleteRowsAtIndexPaths({ip}, TableView::RowAnimation::automatic);
                                                 completion(true);
                                             });
        remove->setImage(Image::systemNamed("trash"));
        auto flag = ContextualAction::make(ContextualAction::Style::normal, "Flag",
                                           [this](ContextualAction&, View&, auto completion) {
                                               ++flags;
                                               completion(true);
                                           });
        // The order matters: the first action is the outermost button, and it is also the one a
        // full swipe runs.
        return std::make_shared<SwipeActionsConfiguration>(std::vector{remove, flag});
    }
    std::vector<std::string> items;
    std::vector<int> selected;
    int flags = 0;
};

// The cell class is registered before the table is shown, because layout asks Rows for cells and
// Rows dequeues "cell". Forcing layout here means callers can fetch cells without advancing the
// clock.
std::shared_ptr<TableView> makeTable(ui::testing::Driver& driver, const std::shared_ptr<Rows>& rows,
                                     TableView::Style style = TableView::Style::plain) {
    auto table = std::make_shared<TableView>(style);
    table->registerClass<TextCell>("cell");
    table->setDataSource(rows);
    table->setDelegate(rows);
    driver.show(table);
    driver.root().layoutIfNeeded();
    return table;
}

// Gives an empty string for a row without a loaded cell, so a comparison with a row's text fails
// instead of dereferencing null.
std::string shownText(const TableView& table, int row) {
    auto cell = std::dynamic_pointer_cast<TextCell>(table.cellForRowAtIndexPath({0, row}));
    return cell ? cell->label->text() : "";
}
}  // namespace

// Rows are 80 points high, so in the plain style row 10 covers 800 to 880 and is the last to reach
// into the window. The inset style starts 20 points lower, putting row 10 at 820 to 900, and the
// last loaded row stays the same. Eleven cells, rows 0 to 10, are therefore expected in both.
TEST(TableView, AnswersCellsOnlyForLoadedRowsAndReusesThem) {
    struct Case {
        TableView::Style style;
        Rect firstRow;
        int lastLoaded;
    };
    const Case cases[] = {
        {TableView::Style::plain, {0, 0, 390, 80}, 10},
        {TableView::Style::insetGrouped, {20, 20, 350, 80}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        ui::testing::Driver driver;
        // Has to precede makeTable, whose layout already constructs cells.
        TextCell::made = 0;
        auto rows = std::make_shared<Rows>(30);
        auto table = makeTable(driver, rows, c.style);

        driver.savePng(c.style == TableView::Style::plain ? "table-plain" : "table-inset-grouped");
        EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), c.firstRow);
        EXPECT_EQ(table->numberOfRowsInSection(0), 30);
        EXPECT_EQ(shownText(*table, 0), "Row 0");
        EXPECT_EQ(shownText(*table, c.lastLoaded), "Row " + std::to_string(c.lastLoaded));
        EXPECT_EQ(table->cellForRowAtIndexPath({0, c.lastLoaded + 1}), nullptr);
        EXPECT_EQ(table->cellForRowAtIndexPath({0, 29}), nullptr);
        const int made = TextCell::made;
        EXPECT_EQ(made, c.lastLoaded + 1);

        // At offset 1500 the top edge cuts through row 18, so rows 18 to 29 are needed. That is
        // twelve cells where eleven exist: the eleven are reused and exactly one more is made.
        table->setContentOffset({0, 1500});
        EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr) << "scrolled away";
        EXPECT_EQ(shownText(*table, 20), "Row 20");
        EXPECT_EQ(TextCell::made, made + 1) << "cells that left are reused";
        EXPECT_EQ(table->dequeueReusableCell("unknown", {0, 0}), nullptr);

        rows->items = {"Only"};
        table->reloadData();
        EXPECT_EQ(table->contentOffset().y, 0) << "the offset follows the shorter content";
        EXPECT_EQ(shownText(*table, 0), "Only");
        EXPECT_EQ(table->visibleCells().size(), 1u);
    }
}

// The selection itself is gone as soon as the delegate has deselected the row, while its look
// fades over kDeselectDuration. The test therefore checks the model at once and the presentation
// alpha before and after the clock moves.
TEST(TableView, TapSelectsTheRowAndTheDeselectFades) {
    ui::testing::Driver driver;
    auto rows = std::make_shared<Rows>(5);
    auto table = makeTable(driver, rows);
    auto cell = table->cellForRowAtIndexPath({0, 1});

    driver.tap(*cell);
    EXPECT_EQ(rows->selected, std::vector<int>{1});
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    const auto& look = cell->subviews().front();  // the selected look, under the content
    EXPECT_GT(look->presentationAlpha(), 0.5) << "still fading";
    driver.advance(TableViewCell::kDeselectDuration);
    EXPECT_EQ(look->presentationAlpha(), 0);

    // Starts on row 1, whose centre is at y 120, and moves 80 points up. The earlier tap stays the
    // only entry in the selection record.
    driver.drag(Driver::centerOf(*cell), {195, 40}, 0.3);
    EXPECT_EQ(rows->selected, std::vector<int>{1}) << "a drag scrolls and selects nothing";
}

TEST(TableView, SwipeActionsDeleteTheRowAndTheRowsBelowCloseTheGap) {
    struct Case {
        const char* name;
        std::function<void(ui::testing::Driver&, TableView&)> act;
        std::vector<std::string> remaining;  // the first five rows afterwards
        int flags;
    };
    // Expects row 2 to be swiped open with both buttons present, then taps the one at the given
    // index. A failing ASSERT leaves only this lambda, so the checks after the action still run.
    auto tapButton = [](ui::testing::Driver& driver, TableView& table, std::size_t index) {
        ASSERT_EQ(table.swipedRow(), IndexPath::forRow(2));
        const auto buttons = table.swipeActionButtons();
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0]->currentTitle(), "Delete") << "the first action is the outermost";
        EXPECT_GT(Driver::centerOf(*buttons[0]).x, Driver::centerOf(*buttons[1]).x);
        driver.tap(*buttons[index]);
    };
    const Case cases[] = {
        {"swipe, then tap Delete",
         [&](auto& driver, auto& table) {
             driver.swipeRow(table, {0, 2}, 160);
             driver.advance(TableView::kSwipeAnimationDuration);
             driver.savePng("table-swipe-actions");
             tapButton(driver, table, 0);
         },
         {"Row 0", "Row 1", "Row 3", "Row 4", "Row 5"}, 0},
        {"swipe, then tap Flag",
         [&](auto& driver, auto& table) {
             driver.swipeRow(table, {0, 2}, 160);
             tapButton(driver, table, 1);
         },
         {"Row 0", "Row 1", "Row 2", "Row 3", "Row 4"}, 1},
        {"full swipe", [](auto& driver, auto& table) { driver.swipeRow(table, {0, 2}, 300); },
         {"Row 0", "Row 1", "Row 3", "Row 4", "Row 5"}, 0},
        {"short swipe springs back", [](auto& driver, auto& table) { driver.swipeRow(table, {0, 2}, 30); },
         {"Row 0", "Row 1", "Row 2", "Row 3", "Row 4"}, 0},
        {"context menu",
         [](auto& driver, auto& table) {
             driver.contextClick(Driver::centerOf(*table.cellForRowAtIndexPath({0, 2})));
             ASSERT_NE(driver.find("contextMenu"), nullptr);
             driver.tap(*driver.findText("Delete"));
             EXPECT_EQ(driver.find("contextMenu"), nullptr);
         },
         {"Row 0", "Row 1", "Row 3", "Row 4", "Row 5"}, 0},
        {"context menu closed with Escape",
         [](auto& driver, auto& table) {
             driver.contextClick(Driver::centerOf(*table.cellForRowAtIndexPath({0, 2})));
             ASSERT_NE(driver.find("contextMenu"), nullptr);
             driver.key(KeyPress::Key::escape);
             EXPECT_EQ(driver.find("contextMenu"), nullptr);
         },
         {"Row 0", "Row 1", "Row 2", "Row 3", "Row 4"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::testing::Driver driver;
        auto rows = std::make_shared<Rows>(20);
        auto table = makeTable(driver, rows);
        // Taken before the action, at y 160. Whichever row ends up at index 2 must fill the same
        // place: after a deletion that is "Row 3", which started at 240.
        const Rect third = table->rectForRowAtIndexPath({0, 2});

        c.act(driver, *table);
        driver.advance(TableView::kRowAnimationDuration);

        EXPECT_EQ(table->swipedRow(), std::nullopt) << "the row closed";
        EXPECT_EQ(rows->flags, c.flags);
        for (int r = 0; r < 5; ++r) {
            EXPECT_EQ(shownText(*table, r), c.remaining[static_cast<std::size_t>(r)]);
            EXPECT_EQ(table->cellForRowAtIndexPath({0, r})->frame(), table->rectForRowAtIndexPath({0, r}));
        }
        EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->frame(), third);
        // Both 19 and 20 rows overfill the window, so eleven cells are expected either way. After
        // a deletion this shows that a new row came in at the bottom and the deleted cell is no
        // longer counted.
        EXPECT_EQ(table->visibleCells().size(), 11u);
        EXPECT_EQ(driver.find("swipeActions"), nullptr);
    }
}

TEST(TableView, DeletionAnimatesOverThreeTenthsOfASecond) {
    ui::testing::Driver driver;
    auto rows = std::make_shared<Rows>(20);
    auto table = makeTable(driver, rows);
    auto deleted = table->cellForRowAtIndexPath({0, 2});
    auto below = table->cellForRowAtIndexPath({0, 3});

    // Changes the list directly instead of through the delete action, but in the same order: data
    // first, then the table.
    rows->items.erase(rows->items.begin() + 2);
    table->deleteRowsAtIndexPaths({{0, 2}}, TableView::RowAnimation::automatic);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2}), below) << "the model moves at once";
    // The new row 10 was row 11 before, at 11 * 80 = 880. Its final frame is at 800, and it slides
    // there from its old place instead of popping up.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 10})->presentationFrame().y, 880) << "a row coming into view starts where it stood";

    driver.advance(TableView::kRowAnimationDuration / 2);
    // The row below travels from 240 to 160. Strict bounds on both sides prove that it is under
    // way without fixing the easing curve.
    EXPECT_GT(below->presentationFrame().y, 160);
    EXPECT_LT(below->presentationFrame().y, 240);
    EXPECT_GT(deleted->presentationAlpha(), 0);
    // The deleted cell must stay in the table while it fades, although the table no longer answers
    // it for any row.
    EXPECT_EQ(deleted->superview(), table.get());

    driver.advance(TableView::kRowAnimationDuration / 2);
    // Lets any work left after the last animation step run before the removal of the cell is
    // checked.
    driver.runUntilIdle();
    EXPECT_EQ(below->presentationFrame().y, 160);
    EXPECT_EQ(deleted->superview(), nullptr);
    EXPECT_EQ(table->contentSize().height, 19 * 80);
}
