// What the layout pass says when it cannot do what it was asked: constraints it had to break,
// and layouts that do not settle.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/core/testing/ConsoleCapture.h"
#include "platform/ui/view/Constraint.h"
#include "platform/ui/view/View.h"

using namespace ui;

namespace {

// Asks for another layout every time it is laid out.
class RestlessView : public View {
public:
    using View::View;
    // The flag is raised after the base class has done its work, so the view is still asking for
    // layout when the round ends and the next round finds it in the same state.
    void layoutSubviews() override {
        View::layoutSubviews();
        setNeedsLayout();
    }
};

// Its height is 400 / width: with width == height the widths it is given never settle.
class SeesawView : public View {
public:
    using View::View;
    using View::intrinsicContentSize;
    // Only the height is intrinsic; the width is left to constraints. A limit of 10 gives a height
    // of 40, and a width of 40 gives 10 again, so equal sides swing back and forth. A limit of
    // zero or less yields 10 instead of dividing by it.
    Size intrinsicContentSize(double widthLimit) const override {
        return {kNoIntrinsicMetric, widthLimit > 0 ? 400 / widthLimit : 10};
    }
};

// Keeps matching lines in the order they were printed and returns an empty list when there are
// none, so a test can look at one kind of message whatever else was logged.
std::vector<std::string> linesContaining(const core::testing::ConsoleCapture& console, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& line : console.lines()) {
        if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
}

// The identifier is the name the layout messages print. Turning off the mask translation leaves
// the frame to the constraints of the test alone.
std::shared_ptr<View> constrainedIn(View& root, std::shared_ptr<View> v, const std::string& identifier) {
    v->setAccessibilityIdentifier(identifier);
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    root.addSubview(v);
    return v;
}

}  // namespace

// Two required pairs conflict: a width of at least 200 against 120, and a height of at least 0
// against 844 - 900 = -56. In both the constraint activated later is the one broken.
TEST(LayoutEngine, NamesTheConstraintsItBreaksInOneLineAndKeepsTheEarlierOnes) {
    core::testing::ConsoleCapture console;
    auto root = std::make_shared<View>(Rect{0, 0, 390, 844});
    auto box = constrainedIn(*root, std::make_shared<View>(), "box");
    auto wide = box->widthAnchor().greaterThanOrEqualTo(200);
    wide->identifier = "box.minWidth";
    auto narrow = box->widthAnchor().equalTo(120);
    narrow->identifier = "box.fixedWidth";
    auto low = box->heightAnchor().equalTo(root->heightAnchor(), 1, -900);  // negative height: no identifier
    // The order of this list matters: the two minimums stand before the equalities that contradict
    // them, and the test expects the earlier ones to survive.
    Constraint::activate({box->heightAnchor().greaterThanOrEqualTo(0), wide, narrow, low,
                          box->leadingAnchor().equalTo(root->leadingAnchor()),
                          box->topAnchor().equalTo(root->topAnchor())});
    root->layoutIfNeeded();
    // Marks the tree for layout again, so that the same conflicts are met a second time and a
    // repeated message would show up in the count below.
    root->setNeedsLayout();
    root->layoutIfNeeded();

    const auto lines = linesContaining(console, "Unable to simultaneously satisfy constraints");
    ASSERT_EQ(lines.size(), 1u) << "the same conflict, laid out again, is not told twice";
    // One line names both broken constraints. The one without an identifier is spelled out from
    // its anchors, with the unnamed root as "view" and the multiplier of 1 left out.
    EXPECT_EQ(lines[0],
              "⚠️ Unable to simultaneously satisfy constraints. Will attempt to recover by breaking: box.fixedWidth, "
              "box.height == view.height - 900");
    // With the equalities gone the minimums decide, and the box takes exactly their bounds.
    EXPECT_EQ(box->frame().width, 200);
    EXPECT_EQ(box->frame().height, 0);
}

// Each block has its own console capture, so lines from one scenario cannot be counted in the
// next.
TEST(LayoutEngine, SaysSoWhenTheLayoutDoesNotSettle) {
    {
        SCOPED_TRACE("a view that always asks for another layout");
        core::testing::ConsoleCapture console;
        auto root = std::make_shared<View>(Rect{0, 0, 390, 844});
        auto restless = std::make_shared<RestlessView>(Rect{0, 0, 10, 10});
        restless->setAccessibilityIdentifier("restless");
        root->addSubview(restless);
        root->layoutIfNeeded();
        // Comparing the whole list also checks that the message comes only once.
        EXPECT_EQ(linesContaining(console, "Layout did not settle"),
                  std::vector<std::string>{"⚠️ Layout did not settle after 4 rounds; still asking for layout: restless"});
    }
    {
        SCOPED_TRACE("a height that follows the width it decides");
        core::testing::ConsoleCapture console;
        auto root = std::make_shared<View>(Rect{0, 0, 390, 844});
        auto seesaw = constrainedIn(*root, std::make_shared<SeesawView>(), "seesaw");
        // Closes the loop: the width follows the height, and the height follows the width through
        // the intrinsic size.
        Constraint::activate({seesaw->widthAnchor().equalTo(seesaw->heightAnchor()),
                              seesaw->leadingAnchor().equalTo(root->leadingAnchor()),
                              seesaw->topAnchor().equalTo(root->topAnchor())});
        root->layoutIfNeeded();
        const auto lines = linesContaining(console, "Layout did not settle");
        // The number of lines is left open here, but one must exist before the first is read.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "⚠️ Layout did not settle after 3 passes; heights still follow new widths: seesaw");
    }
    {
        SCOPED_TRACE("a layout that settles says nothing");
        core::testing::ConsoleCapture console;
        auto root = std::make_shared<View>(Rect{0, 0, 390, 844});
        auto box = constrainedIn(*root, std::make_shared<View>(), "box");
        Constraint::activate({box->widthAnchor().equalTo(100), box->heightAnchor().equalTo(50),
                              box->centerXAnchor().equalTo(root->centerXAnchor()),
                              box->centerYAnchor().equalTo(root->centerYAnchor())});
        root->layoutIfNeeded();
        EXPECT_TRUE(console.lines().empty());
        // Centred in 390 by 844: (390 - 100) / 2 = 145 and (844 - 50) / 2 = 397.
        EXPECT_EQ(box->frame(), (Rect{145, 397, 100, 50}));
    }
}
