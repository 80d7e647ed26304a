/*
 * Builds a card with a label and a button under a test driver's root, then checks how the driver
 * finds views by identifier and by text, lists them as an indented tree and saves a picture of
 * them.
 */
#include <gtest/gtest.h>

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/testing/Driver.h"

using namespace ui;

TEST(Driver, FindsVisibleViewsAndDumpsTheTree) {
    ui::testing::Driver driver;
    auto card = std::make_shared<View>(Rect{70, 312, 250, 220});
    card->setAccessibilityIdentifier("card");
    auto status = std::make_shared<Label>("Success!");
    status->setFrame({20, 107, 210, 21});
    auto ok = std::make_shared<Button>();
    ok->setTitle("OK");
    ok->setFrame({40, 150, 170, 50});
    ok->setHidden(true);
    card->addSubview(status);
    card->addSubview(ok);
    driver.root().addSubview(card);

    EXPECT_EQ(driver.find("card"), card);
    EXPECT_EQ(driver.findText("Success!"), status);
    EXPECT_EQ(driver.findText("OK"), nullptr) << "hidden views are not found";
    EXPECT_EQ(driver.find("nothing"), nullptr);
    ok->setHidden(false);
    // The identifier matches, but the card is a plain View, so the typed lookup gives null.
    EXPECT_EQ(driver.find<Button>("card"), nullptr);
    EXPECT_EQ(driver.findText("OK"), ok);
    // Positions are printed in window points, not relative to the superview: the label at (20,
    // 107) in a card at (70, 312) appears at (90, 419).
    EXPECT_EQ(driver.dump(),
              "- (0, 0, 390, 844)\n"
              "  card (70, 312, 250, 220)\n"
              "    Success! (90, 419, 210, 21)\n"
              "    OK (110, 462, 170, 50)\n");
    const auto png = driver.savePng("driver-card");
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_EQ(png.parent_path(), ui::testing::Driver::snapshotDirectory());
}
