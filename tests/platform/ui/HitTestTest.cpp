/*
 * Checks which view a point lands on, first with one child that is hidden, faded or transformed in
 * turn, then with nested and overlapping views whose order changes. The last part converts a point
 * out of a scaled parent and back again, using the same transforms that hit testing has to undo.
 */
#include <gtest/gtest.h>

#include "platform/ui/view/View.h"

using namespace ui;

// Transforms work about the child's centre, (150, 150). Halved, it covers 125 to 175 on both axes,
// so (110, 110) misses and (130, 130) hits; doubled, it covers 50 to 250 and reaches (60, 60). In
// the combined case the scale comes first, so the shift stays a full 100 and the child covers x
// from 225 to 275.
TEST(HitTest, FindsTheFrontmostVisibleInteractiveView) {
    struct Case {
        const char* name;
        std::function<void(View& child)> change;
        Point point;
        bool hitsChild;
    };
    // The child covers (100, 100)–(200, 200) of the root before any change.
    const Case cases[] = {
        {"inside", [](View&) {}, {150, 150}, true},
        {"outside", [](View&) {}, {90, 150}, false},
        {"hidden", [](View& c) { c.setHidden(true); }, {150, 150}, false},
        {"alpha zero", [](View& c) { c.setAlpha(0); }, {150, 150}, false},
        {"faint but visible", [](View& c) { c.setAlpha(0.05); }, {150, 150}, true},
        {"no interaction", [](View& c) { c.setUserInteractionEnabled(false); }, {150, 150}, false},
        {"scaled down misses the old edge",
         [](View& c) { c.setTransform(AffineTransform::scale(0.5, 0.5)); }, {110, 110}, false},
        {"scaled down keeps the centre",
         [](View& c) { c.setTransform(AffineTransform::scale(0.5, 0.5)); }, {130, 130}, true},
        {"scaled up reaches beyond", [](View& c) { c.setTransform(AffineTransform::scale(2, 2)); }, {60, 60}, true},
        {"translated away", [](View& c) { c.setTransform(AffineTransform::translation(0, 500)); }, {150, 150}, false},
        {"translated into place",
         [](View& c) { c.setTransform(AffineTransform::translation(0, 500)); }, {150, 650}, true},
        {"scale and translation together",
         [](View& c) { c.setTransform(AffineTransform::scale(0.5, 0.5).concat(AffineTransform::translation(100, 0))); },
         {260, 140}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no transform or flag carries over.
        auto root = std::make_shared<View>(Rect{0, 0, 400, 800});
        auto child = std::make_shared<View>(Rect{100, 100, 100, 100});
        root->addSubview(child);
        c.change(*child);
        auto hit = root->hitTest(c.point);
        EXPECT_EQ(hit == child, c.hitsChild);
        // Every point lies inside the root, so a miss on the child must give the root, never null.
        EXPECT_TRUE(hit == child || hit == root);
    }
}

TEST(HitTest, SubviewsOutsideTheirSuperviewAreNotHitAndLaterSiblingsWin) {
    auto root = std::make_shared<View>(Rect{0, 0, 400, 400});
    auto parent = std::make_shared<View>(Rect{0, 0, 100, 100});
    // In the parent's coordinates this reaches from 80 to 180, while the parent ends at 100. Only
    // the corner they share can be hit.
    auto overflow = std::make_shared<View>(Rect{80, 80, 100, 100});
    auto cover = std::make_shared<View>(Rect{50, 50, 200, 200});
    root->addSubview(parent);
    parent->addSubview(overflow);
    EXPECT_EQ(root->hitTest({90, 90}), overflow);
    EXPECT_EQ(root->hitTest({150, 150}), root);  // outside the parent, so not the overflowing child
    root->addSubview(cover);
    EXPECT_EQ(root->hitTest({90, 90}), cover);
    // Bring the parent back on top, then hide its child: the parent itself is hit.
    root->bringSubviewToFront(*parent);
    // Now neither the cover, which lies behind, nor the hidden child takes the point.
    overflow->setHidden(true);
    EXPECT_EQ(root->hitTest({90, 90}), parent);
    // Points convert through transforms both ways.
    parent->setTransform(AffineTransform::scale(2, 2));
    // The parent doubles about its centre (50, 50). The child's origin at (80, 80) is 30 from it,
    // so it lands at 50 + 60 = 110. Conversion works although the child is hidden.
    const Point inWindow = overflow->convertPoint({0, 0}, nullptr);
    EXPECT_DOUBLE_EQ(inWindow.x, 110);
    EXPECT_DOUBLE_EQ(inWindow.y, 110);
    const Point back = overflow->convertPointFrom(inWindow, nullptr);
    EXPECT_DOUBLE_EQ(back.x, 0);
    EXPECT_DOUBLE_EQ(back.y, 0);
}
