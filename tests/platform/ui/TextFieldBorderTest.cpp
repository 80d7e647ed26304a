// The rounded border of a text field drawn by the real renderer: it follows the corners of
// the field's layer instead of a smaller radius of its own.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>

#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/Driver.h"

using namespace ui;

TEST(TextFieldBorder, FollowsTheLayersCornerRadius) {
    constexpr double kDpr = 2, kLeft = 20, kTop = 20;
    for (const double radius : {10.0, 16.0}) {
        SCOPED_TRACE(radius);
        ui::testing::Driver driver({390, 200}, kDpr);
        driver.root().setBackgroundColor(Color::white());
        auto field = std::make_shared<TextField>();
        field->setFrame({kLeft, kTop, 300, 48});
        field->setBorderStyle(TextField::BorderStyle::roundedRect);
        field->setBackgroundColor(Color::systemGray6());
        field->setCornerRadius(radius);
        driver.root().addSubview(field);
        const QImage image = driver.render();
        const auto at = [&](double x, double y) { return image.pixelColor(int(x * kDpr), int(y * kDpr)); };

        // On the diagonal of the top-left corner, where the border's arc of this radius runs.
        const double d = radius - (radius - 0.5) / std::sqrt(2.0);
        EXPECT_LT(at(kLeft + d, kTop + d).red(), 230) << "the border lies on the layer's corner";
        // Outside the rounded background, close to the edge: nothing is drawn there.
        EXPECT_EQ(at(kLeft + 1, kTop + 3), QColor(Qt::white)) << "no border outside the corner";
    }
}
