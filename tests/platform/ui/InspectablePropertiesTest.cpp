// The seven layer attributes every view offers by name, read from and written to its layer.
#include <gtest/gtest.h>

#include "platform/ui/controls/Label.h"
#include "platform/ui/view/View.h"

using namespace ui;

TEST(InspectableProperties, NumbersAndSizesRoundTripUnchanged) {
    struct Case {
        const char* name;
        PropertyValue value;
    };
    // Values are compared exactly. A number such as 0.333 would come back changed if it passed
    // through a 32-bit float on the way, and -4 would if negative radii were raised to 0.
    const Case cases[] = {
        {"cornerRadius", 16.25},
        {"borderWidth", 0.333},
        {"shadowRadius", 12.0},
        {"shadowOffset", Size{0, -2.5}},
        {"cornerRadius", -4.0},  // no clamping
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        View view;
        ASSERT_TRUE(view.setValue(c.name, c.value));
        EXPECT_EQ(view.value(c.name), c.value);
    }
    View view;
    view.setValue("shadowRadius", 12.0);
    EXPECT_EQ(view.layer().shadowRadius(), 12.0);
}

// The value goes in as a double and is narrowed. The float nearest to 0.2 is about 0.200000003, so
// widening it again does not give the double 0.2.
TEST(InspectableProperties, ShadowOpacityIsA32BitFloat) {
    View view;
    ASSERT_TRUE(view.setValue("shadowOpacity", 0.2));
    const auto value = view.value("shadowOpacity");
    // Checks that there is a value before looking at its type, and stops the test otherwise, since
    // std::get throws when the variant holds another type.
    ASSERT_TRUE(value && std::holds_alternative<float>(*value));
    EXPECT_EQ(std::get<float>(*value), 0.2f);
    EXPECT_NE(static_cast<double>(std::get<float>(*value)), 0.2);
    EXPECT_EQ(view.layer().shadowOpacity(), 0.2f);
}

// Writes on one side and reads on the other, in both directions, to show that the view keeps no
// separate copy that could drift from its layer.
TEST(InspectableProperties, LayerAndPropertySeeEachOther) {
    Label label;  // a subclass has them too
    label.layer().setCornerRadius(8);
    label.layer().setBorderColor(Color::systemGray4());
    EXPECT_EQ(label.value("cornerRadius"), PropertyValue(8.0));
    EXPECT_EQ(label.borderColor(), Color::systemGray4());
    label.setShadowOffset({0, 10});
    EXPECT_EQ(label.layer().shadowOffset(), (Size{0, 10}));
    // Only the named attribute changes: clipping stays off.
    label.setCornerRadius(20);
    EXPECT_FALSE(label.clipsToBounds());
    EXPECT_FALSE(label.layer().masksToBounds());
}

TEST(InspectableProperties, AbsentColoursClearTheLayer) {
    for (const char* name : {"borderColor", "shadowColor"}) {
        SCOPED_TRACE(name);
        View view;
        // A colour is set first, so that the clearing below has something to remove and cannot
        // pass on a default.
        ASSERT_TRUE(view.setValue(name, std::optional<Color>(Color::systemBlue())));
        EXPECT_EQ(view.value(name), PropertyValue(std::optional<Color>(Color::systemBlue())));
        ASSERT_TRUE(view.setValue(name, std::optional<Color>()));
        // A cleared colour still yields a value, one that holds an empty optional. An unknown name
        // yields no value at all.
        EXPECT_EQ(view.value(name), PropertyValue(std::optional<Color>()));
    }
    View view;
    view.setBorderColor(std::nullopt);
    EXPECT_FALSE(view.layer().borderColor().has_value());
}

// The three writes fail for a misspelt name, a string where a number belongs, and a number where a
// Size belongs. No conversion is tried, not even from "3".
TEST(InspectableProperties, UnknownNamesAndWrongTypesAreRefused) {
    View view;
    EXPECT_FALSE(view.setValue("cornerRadious", 3.0));
    EXPECT_FALSE(view.setValue("cornerRadius", std::string("3")));
    EXPECT_FALSE(view.setValue("shadowOffset", 2.0));
    EXPECT_FALSE(view.value("nothing").has_value());
    // The refused writes left the radius at its initial 0.
    EXPECT_EQ(view.cornerRadius(), 0);
}
