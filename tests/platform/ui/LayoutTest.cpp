// Constraints and autoresizing masks solved on bare view trees.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/view/Constraint.h"
#include "platform/ui/view/View.h"

using namespace ui;

namespace {

// Builds a view of type T from the given constructor arguments and adds it to the parent with mask
// translation off, so its frame comes from the constraints a test activates.
template <class T = View, class... Args>
std::shared_ptr<T> constrained(View& parent, Args&&... args) {
    auto v = std::make_shared<T>(std::forward<Args>(args)...);
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent.addSubview(v);
    return v;
}

std::shared_ptr<View> screen() { return std::make_shared<View>(Rect{0, 0, 390, 844}); }

// Compares edge by edge, so a failure shows which of the four values is off. The comparison allows
// only a few units of floating-point rounding.
void expectFrame(const View& v, Rect expected) {
    const Rect f = v.frame();
    EXPECT_DOUBLE_EQ(f.x, expected.x);
    EXPECT_DOUBLE_EQ(f.y, expected.y);
    EXPECT_DOUBLE_EQ(f.width, expected.width);
    EXPECT_DOUBLE_EQ(f.height, expected.height);
}

}  // namespace

// Each case supplies only the constraints on the width; height and position are the same for all
// and do not compete with them.
TEST(Layout, PrioritiesDecideBetweenConflictingWishes) {
    struct Case {
        const char* name;
        // Called once the view is in the tree, because the multiplier case reaches for its
        // superview.
        std::function<std::vector<std::shared_ptr<Constraint>>(View&)> make;
        double width;
    };
    const Case cases[] = {
        {"required beats optional",
         [](View& v) {
             // The required minimum of 150 holds, and the wish for 100 at priority 500 gives way.
             return std::vector{v.widthAnchor().equalTo(100)->withPriority(500), v.widthAnchor().greaterThanOrEqualTo(150)};
         },
         150},
        {"higher optional beats lower",
         [](View& v) {
             // The limit of 120 wins at 750; the weaker wish for 200 then pulls the width up to
             // that limit, not below it.
             return std::vector{v.widthAnchor().lessThanOrEqualTo(120)->withPriority(750),
                                v.widthAnchor().equalTo(200)->withPriority(250)};
         },
         120},
        {"an inequality that holds leaves the equality alone",
         [](View& v) { return std::vector{v.widthAnchor().lessThanOrEqualTo(300), v.widthAnchor().equalTo(200)}; }, 200},
        {"multiplier of another dimension",
         [](View& v) {
             // Half of the screen's width plus the constant: 390 * 0.5 + 10 = 205.
             return std::vector{v.widthAnchor().equalTo(v.superview()->widthAnchor(), 0.5, 10)};
         },
         205},
        {"a conflicting required constraint is dropped, not the first",
         [](View& v) { return std::vector{v.widthAnchor().equalTo(80), v.widthAnchor().equalTo(90)}; }, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = screen();
        auto v = constrained(*root);
        // Activated in the order of the case's list, which decides the last case: 80 comes first
        // and stays, 90 is dropped.
        Constraint::activate(c.make(*v));
        Constraint::activate({v->heightAnchor().equalTo(10), v->leadingAnchor().equalTo(root->leadingAnchor()),
                              v->topAnchor().equalTo(root->topAnchor())});
        root->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(v->frame().width, c.width);
    }
}

// The superview grows by 100 in width and 50 in height. The flexible sides of the first view take
// that up, 180 + 100 and 80 + 50, the flexible left margin moves the second from 150 to 250, and
// the view with the default mask stays put.
TEST(Layout, AutoresizingMasksFollowTheSuperview) {
    auto root = std::make_shared<View>(Rect{0, 0, 200, 100});
    auto fill = std::make_shared<View>(Rect{10, 10, 180, 80});
    fill->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    auto pinnedRight = std::make_shared<View>(Rect{150, 0, 50, 20});
    pinnedRight->setAutoresizingMask(kFlexibleLeftMargin);
    auto fixed = std::make_shared<View>(Rect{0, 0, 20, 20});
    root->addSubview(fill);
    root->addSubview(pinnedRight);
    root->addSubview(fixed);
    // Comes after the subviews are added, since masks act on the change from the old size to the
    // new one.
    root->setFrame({0, 0, 300, 150});
    expectFrame(*fill, {10, 10, 280, 130});
    expectFrame(*pinnedRight, {250, 0, 50, 20});
    expectFrame(*fixed, {0, 0, 20, 20});
}
