// Draws every control and the layer attributes in a few states into PNG files under the build
// folder (ui-snapshots/), for people to look at.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/Driver.h"
#include "platform/ui/testing/Gallery.h"

using namespace ui;

TEST(Gallery, DrawsEveryControlInLightAndDark) {
    ui::testing::Driver driver;
    driver.show(ui::testing::makeGallery());
    driver.tap("editing");
    driver.type("https://example.com/p/1");
    driver.tap("systemButton");
    EXPECT_EQ(driver.find<Button>("systemButton")->currentTitle(), "Tapped 1×");
    EXPECT_EQ(driver.find<TextField>("editing")->text(), "https://example.com/p/1");
    driver.advance(0.4);
    const auto light = driver.savePng("gallery-light");
    Color::setAppearance(Appearance::dark);
    driver.root().setNeedsDisplay();
    driver.advance(0.4);
    const auto dark = driver.savePng("gallery-dark");
    Color::setAppearance(Appearance::light);
    for (const auto& path : {light, dark}) {
        SCOPED_TRACE(path.string());
        const QImage image(QString::fromStdString(path.string()));
        EXPECT_EQ(image.size(), QSize(780, 1688));
    }
}
