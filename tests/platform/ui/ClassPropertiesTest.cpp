// Every property a view class offers by name lives in that class's own table and follows one
// set of type rules, whether a storyboard or the code sets it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/PageControl.h"
#include "platform/ui/controls/StackView.h"
#include "platform/ui/controls/TextField.h"

using namespace ui;

// Each case sets one property by name on a new view and reads it back by the same name. What comes
// back is the property's own form of the value, which may differ in type from what was given.
TEST(ClassProperties, EachClassSetsAndReadsItsPropertiesByOneSetOfRules) {
    struct Case {
        const char* what;
        // A maker and not a view, so each case starts from an untouched object and no earlier
        // value can pass for the one just set.
        std::function<std::shared_ptr<View>()> make;
        const char* name;
        PropertyValue value;
        // Also decides what setValue() must return: a value here means true, none means false.
        std::optional<PropertyValue> readBack;  // none: refused
    };
    auto label = [] { return std::make_shared<Label>(); };
    // Numbers convert only when nothing is lost: 2.0 becomes the whole number 2 and 8 becomes the
    // real 8.0, but 2.5 lines are refused. Names must match exactly, so "scaleAspectFit" is taken
    // and "fit" is not.
    const Case cases[] = {
        {"a label's text", label, "text", std::string("Hi"), std::string("Hi")},
        {"a label's font as text", label, "font", std::string("17 semibold"), std::string("17 semibold")},
        {"a font of no known weight", label, "font", std::string("17 heavy"), std::nullopt},
        {"a label's alignment by name", label, "textAlignment", std::string("center"), std::string("center")},
        {"a whole number of lines written as a real", label, "numberOfLines", 2.0, 2},
        {"a part of a line", label, "numberOfLines", 2.5, std::nullopt},
        {"no colour for a label, which always has one", label, "textColor", std::optional<Color>(), std::nullopt},
        {"a view's tag", [] { return std::make_shared<View>(); }, "tag", 7, 7},
        {"a view's identifier", [] { return std::make_shared<View>(); }, "accessibilityIdentifier", std::string("card"),
         std::string("card")},
        {"a button's title font", [] { return std::make_shared<Button>(); }, "titleFont", std::string("15 bold"),
         std::string("15 bold")},
        {"a text field's border by name", [] { return std::make_shared<TextField>(); }, "borderStyle",
         std::string("roundedRect"), std::string("roundedRect")},
        {"an image view's content mode", [] { return std::make_shared<ImageView>(); }, "contentMode",
         std::string("scaleAspectFit"), std::string("scaleAspectFit")},
        {"a content mode of no such name", [] { return std::make_shared<ImageView>(); }, "contentMode", std::string("fit"),
         std::nullopt},
        {"a stack's spacing written as a whole number", [] { return std::make_shared<StackView>(); }, "spacing", 8, 8.0},
        {"a stack's axis", [] { return std::make_shared<StackView>(); }, "axis", std::string("vertical"),
         std::string("vertical")},
        {"an indicator's style", [] { return std::make_shared<ActivityIndicator>(); }, "style", std::string("large"),
         std::string("large")},
        {"a page count", [] { return std::make_shared<PageControl>(); }, "numberOfPages", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto view = c.make();
        // A refusal must come from the value and not from a misspelt name, so the property has to
        // be in the class's table first. Asserting also stops the test before a missing entry is
        // used.
        ASSERT_NE(view->properties().find(c.name), nullptr);
        EXPECT_EQ(view->setValue(c.name, c.value), c.readBack.has_value());
        // After a refusal only the return value is checked; what the property then holds is not
        // tested here.
        if (c.readBack) {
            EXPECT_EQ(view->value(c.name), c.readBack);
        }
    }
    // The table reads fonts back as text, so the cases above cannot show that the text was
    // understood. Here the label's typed getter proves that "20 bold" became a real 20-point bold
    // font.
    Label l;
    ASSERT_TRUE(l.setValue("font", std::string("20 bold")));
    EXPECT_EQ(l.font(), Font::system(20, Font::bold));
}
