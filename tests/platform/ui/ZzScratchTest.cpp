/*
 * Scrolls a table of 100 rows through a fake driver and prints the mean time of a frame. The data
 * source hands out recycled cells, each step moves the offset, and the render that follows does
 * the work being timed. It asserts no limit, so a slow result shows only in the output.
 */
#include <gtest/gtest.h>
#include <chrono>
#include "platform/ui/Constraint.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/testing/Driver.h"
using namespace ui;
namespace {
class Cell : public TableViewCell {
public:
    // The body can use the three views although they are declared below it, because member
    // initialisers run before it.
    explicit Cell(std::string id) : TableViewCell(std::move(id)) {
        auto& c = contentView();
        for (auto v : {std::static_pointer_cast<View>(img), std::static_pointer_cast<View>(title), std::static_pointer_cast<View>(desc)}) {
            v->setTranslatesAutoresizingMaskIntoConstraints(false); c.addSubview(v);
        }
        // Trailing offsets are negative because they count rightwards: -16 ends the title 16
        // inside the cell.
        Constraint::activate({img->leadingAnchor().constraintEqualTo(c.leadingAnchor(), 16), img->centerYAnchor().constraintEqualTo(c.centerYAnchor()),
            img->widthAnchor().constraintEqualToConstant(60), img->heightAnchor().constraintEqualToConstant(60),
            title->leadingAnchor().constraintEqualTo(img->trailingAnchor(), 12), title->topAnchor().constraintEqualTo(c.topAnchor(), 16),
            title->trailingAnchor().constraintEqualTo(c.trailingAnchor(), -16),
            desc->leadingAnchor().constraintEqualTo(title->leadingAnchor()), desc->topAnchor().constraintEqualTo(title->bottomAnchor(), 4),
            desc->trailingAnchor().constraintEqualTo(title->trailingAnchor())});
    }
    std::shared_ptr<ImageView> img = std::make_shared<ImageView>();
    std::shared_ptr<Label> title = std::make_shared<Label>(), desc = std::make_shared<Label>();
};
struct Src : TableViewDataSource, TableViewDelegate {
    int numberOfRowsInSection(TableView&, int) override { return 100; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath ip) override {
        // The unchecked cast holds only while "cell" is registered for this class, as the test
        // does before showing the table.
        auto c = std::static_pointer_cast<Cell>(t.dequeueReusableCell("cell", ip));
        c->title->setText(ip.row % 2 ? "Video" : "Post"); c->desc->setText("12/18/2026 " + std::to_string(ip.row)); return c;
    }
    std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath) override { return 80; }
};
}
TEST(ZzScratch, ScrollFrameCost) {
    ui::testing::Driver driver;
    auto src = std::make_shared<Src>();
    auto table = std::make_shared<TableView>();
    table->registerClass<Cell>("cell"); table->setDataSource(src); table->setDelegate(src);
    driver.show(table); driver.render();
    auto t0 = std::chrono::steady_clock::now();
    // At 13 per step and 80 per row, a row leaves the top about every sixth frame: offset 78 at
    // step 6, 91 at step 7. The last offset is 3900 of 8000. The divisor below must match the 300
    // steps.
    for (int i = 1; i <= 300; ++i) { table->setContentOffset({0, i * 13.0}); driver.render(); }
    auto t1 = std::chrono::steady_clock::now();
    std::printf("per frame (scroll+layout+paint): %.3f ms\n", std::chrono::duration<double, std::milli>(t1 - t0).count() / 300);
}
