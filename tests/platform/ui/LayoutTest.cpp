// The constraint sets the application's screens build in code, solved on bare view trees.
#include <gtest/gtest.h>

#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/StackView.h"
#include "platform/ui/view/Constraint.h"
#include "platform/ui/view/View.h"

using namespace ui;

namespace {

template <class T = View, class... Args>
std::shared_ptr<T> constrained(View& parent, Args&&... args) {
    auto v = std::make_shared<T>(std::forward<Args>(args)...);
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent.addSubview(v);
    return v;
}

std::shared_ptr<View> screen() { return std::make_shared<View>(Rect{0, 0, 390, 844}); }

void expectFrame(const View& v, Rect expected) {
    const Rect f = v.frame();
    EXPECT_DOUBLE_EQ(f.x, expected.x);
    EXPECT_DOUBLE_EQ(f.y, expected.y);
    EXPECT_DOUBLE_EQ(f.width, expected.width);
    EXPECT_DOUBLE_EQ(f.height, expected.height);
}

// The loading overlay's card: with no message the animation view sets the size, with one the
// card is at least 160 wide and grows down with its label.
struct LoadingCard {
    std::shared_ptr<View> overlay, card, animation;
    std::shared_ptr<Label> label;

    explicit LoadingCard(const std::optional<std::string>& message, Rect target = {0, 0, 390, 844}) {
        overlay = std::make_shared<View>(target);
        card = constrained(*overlay);
        animation = constrained(*card);
        Constraint::activate({animation->widthAnchor().equalTo(60), animation->heightAnchor().equalTo(60)});
        if (message) {
            label = constrained<Label>(*card, *message);
            label->setFont(Font::system(15, Font::medium));
            label->setNumberOfLines(0);
            Constraint::activate({
                animation->topAnchor().equalTo(card->topAnchor(), 24),
                animation->centerXAnchor().equalTo(card->centerXAnchor()),
                label->topAnchor().equalTo(animation->bottomAnchor(), 16),
                label->leadingAnchor().equalTo(card->leadingAnchor(), 24),
                label->trailingAnchor().equalTo(card->trailingAnchor(), -24),
                label->bottomAnchor().equalTo(card->bottomAnchor(), -24),
                card->centerXAnchor().equalTo(overlay->centerXAnchor()),
                card->centerYAnchor().equalTo(overlay->centerYAnchor()),
                card->widthAnchor().greaterThanOrEqualTo(160),
            });
        } else {
            Constraint::activate({
                animation->topAnchor().equalTo(card->topAnchor(), 32),
                animation->leadingAnchor().equalTo(card->leadingAnchor(), 32),
                animation->trailingAnchor().equalTo(card->trailingAnchor(), -32),
                animation->bottomAnchor().equalTo(card->bottomAnchor(), -32),
                card->centerXAnchor().equalTo(overlay->centerXAnchor()),
                card->centerYAnchor().equalTo(overlay->centerYAnchor()),
            });
        }
        overlay->layoutIfNeeded();
    }
};

}  // namespace

TEST(Layout, LoadingCardWithoutMessageIs124Square) {
    LoadingCard c(std::nullopt);
    expectFrame(*c.card, {133, 360, 124, 124});
    expectFrame(*c.animation, {32, 32, 60, 60});
}

TEST(Layout, LoadingCardWithShortMessageIs160Wide) {
    const double line = Font::system(15, Font::medium).lineHeight();
    for (const std::string message : {"Loading...", ""}) {
        SCOPED_TRACE(message);
        LoadingCard c(message);
        const double height = 24 + 60 + 16 + c.label->frame().height + 24;
        expectFrame(*c.card, {115, (844 - height) / 2, 160, height});
        expectFrame(*c.animation, {50, 24, 60, 60});
        expectFrame(*c.label, {24, 100, 112, message.empty() ? 0 : line});
    }
}

TEST(Layout, LoadingCardGrowsWithALongMessageAndCentresOnASmallTarget) {
    // Nothing limits the card's width, so a long message keeps to one line and widens it.
    const std::string message = "Looking up the post";
    LoadingCard c(message, {0, 0, 300, 400});
    const Size text = c.label->intrinsicContentSize();
    ASSERT_GT(text.width, 112);
    expectFrame(*c.card, {150 - (text.width + 48) / 2, 200 - (124 + text.height) / 2, text.width + 48, 124 + text.height});
}

TEST(Layout, LoadingElementsSitAroundTheAnimationViewsCentre) {
    struct Style {
        const char* name;
        int count;
        Size size;
        double pitch, firstOffset;
        std::vector<double> xs;
        double y;
    };
    const Style styles[] = {
        {"dots", 3, {12, 12}, 22, -1, {2, 24, 46}, 24},
        {"pulse", 2, {50, 50}, 0, 0, {5, 5}, 5},
        {"wave", 5, {4, 30}, 10, -2, {8, 18, 28, 38, 48}, 15},
    };
    for (const auto& s : styles) {
        SCOPED_TRACE(s.name);
        LoadingCard c(std::nullopt);
        std::vector<std::shared_ptr<View>> elements;
        for (int i = 0; i < s.count; ++i) {
            auto e = constrained(*c.animation);
            Constraint::activate({
                e->widthAnchor().equalTo(s.size.width),
                e->heightAnchor().equalTo(s.size.height),
                e->centerYAnchor().equalTo(c.animation->centerYAnchor()),
                e->centerXAnchor().equalTo(c.animation->centerXAnchor(), (i + s.firstOffset) * s.pitch),
            });
            elements.push_back(e);
        }
        c.overlay->layoutIfNeeded();
        for (int i = 0; i < s.count; ++i) {
            expectFrame(*elements[static_cast<std::size_t>(i)],
                        {s.xs[static_cast<std::size_t>(i)], s.y, s.size.width, s.size.height});
        }
    }
}

TEST(Layout, ProgressCardPlacesSpinnerCheckLabelAndButton) {
    auto root = screen();
    auto card = constrained(*root);
    auto spinner = constrained<ActivityIndicator>(*card, ActivityIndicator::Style::large);
    auto check = constrained<ImageView>(*card);
    auto label = constrained<Label>(*card, "Downloading...\n\n0%");
    label->setFont(Font::system(17, Font::semibold));
    label->setNumberOfLines(0);
    Constraint::activate({
        card->centerXAnchor().equalTo(root->centerXAnchor()),
        card->centerYAnchor().equalTo(root->centerYAnchor()),
        card->widthAnchor().equalTo(250),
        card->heightAnchor().equalTo(220),
        spinner->centerXAnchor().equalTo(card->centerXAnchor()),
        spinner->topAnchor().equalTo(card->topAnchor(), 40),
        check->centerXAnchor().equalTo(card->centerXAnchor()),
        check->topAnchor().equalTo(card->topAnchor(), 30),
        check->widthAnchor().equalTo(60),
        check->heightAnchor().equalTo(60),
        label->topAnchor().equalTo(spinner->bottomAnchor(), 30),
        label->leadingAnchor().equalTo(card->leadingAnchor(), 20),
        label->trailingAnchor().equalTo(card->trailingAnchor(), -20),
    });
    auto ok = constrained<Button>(*card);
    ok->setTitle("OK");
    Constraint::activate({
        ok->bottomAnchor().equalTo(card->bottomAnchor(), -20),
        ok->leadingAnchor().equalTo(card->leadingAnchor(), 40),
        ok->trailingAnchor().equalTo(card->trailingAnchor(), -40),
        ok->heightAnchor().equalTo(50),
    });
    root->layoutIfNeeded();
    expectFrame(*card, {70, 312, 250, 220});
    expectFrame(*spinner, {106.5, 40, 37, 37});
    expectFrame(*check, {95, 30, 60, 60});
    expectFrame(*label, {20, 107, 210, 3 * Font::system(17, Font::semibold).lineHeight()});
    expectFrame(*ok, {40, 150, 170, 50});

    // Other texts change the label's height only; a long one wraps at the card's margins.
    label->setText("⚠️ Partial success");
    root->layoutIfNeeded();
    expectFrame(*label, {20, 107, 210, Font::system(17, Font::semibold).lineHeight()});
    label->setText("Converting the second video of this post, this takes a while");
    root->layoutIfNeeded();
    const double wrapped = label->intrinsicContentSize(210).height;
    EXPECT_GE(wrapped, 3 * Font::system(17, Font::semibold).lineHeight());
    expectFrame(*label, {20, 107, 210, wrapped});
}

TEST(Layout, MediaCardBadgeSitsInTheTopRightCorner) {
    auto content = std::make_shared<View>(Rect{0, 0, 300, 400});
    auto container = constrained(*content);
    auto image = constrained<ImageView>(*container);
    auto badge = constrained<Label>(*container, "VIDEO");
    Constraint::activate({
        container->topAnchor().equalTo(content->topAnchor()),
        container->leadingAnchor().equalTo(content->leadingAnchor()),
        container->trailingAnchor().equalTo(content->trailingAnchor()),
        container->bottomAnchor().equalTo(content->bottomAnchor()),
        image->topAnchor().equalTo(container->topAnchor()),
        image->leadingAnchor().equalTo(container->leadingAnchor()),
        image->trailingAnchor().equalTo(container->trailingAnchor()),
        image->bottomAnchor().equalTo(container->bottomAnchor()),
        badge->topAnchor().equalTo(container->topAnchor(), 12),
        badge->trailingAnchor().equalTo(container->trailingAnchor(), -12),
        badge->widthAnchor().equalTo(60),
        badge->heightAnchor().equalTo(24),
    });
    content->layoutIfNeeded();
    expectFrame(*container, {0, 0, 300, 400});
    expectFrame(*image, {0, 0, 300, 400});
    expectFrame(*badge, {228, 12, 60, 24});

    // The cell is resized by frame; the constraints follow.
    content->setFrame({0, 0, 200, 300});
    content->layoutIfNeeded();
    expectFrame(*badge, {128, 12, 60, 24});
}

TEST(Layout, CollectionSheetAndItsEmptyState) {
    auto view = screen();
    auto container = constrained(*view);
    auto handle = constrained(*container);
    auto title = constrained<Label>(*container, "Save to Collection");
    title->setFont(Font::system(20, Font::bold));
    auto create = constrained<Button>(*container);
    create->setImage(Image::systemNamed("plus.circle.fill"));
    auto table = constrained(*container);
    auto empty = constrained(*container);
    auto symbol = std::make_shared<ImageView>(Image::systemNamed("folder.badge.plus"));
    auto heading = std::make_shared<Label>("No Collections");
    heading->setFont(Font::system(18, Font::semibold));
    auto hint = std::make_shared<Label>("Create your first collection\nto save posts");
    hint->setFont(Font::system(14));
    hint->setNumberOfLines(0);
    auto stack = constrained<StackView>(*empty, std::vector<std::shared_ptr<View>>{symbol, heading, hint});
    stack->setAxis(LayoutAxis::vertical);
    stack->setAlignment(StackView::Alignment::center);
    stack->setSpacing(12);
    Constraint::activate({
        container->leadingAnchor().equalTo(view->leadingAnchor()),
        container->trailingAnchor().equalTo(view->trailingAnchor()),
        container->bottomAnchor().equalTo(view->bottomAnchor()),
        container->heightAnchor().equalTo(500),
        handle->topAnchor().equalTo(container->topAnchor(), 12),
        handle->centerXAnchor().equalTo(container->centerXAnchor()),
        handle->widthAnchor().equalTo(40),
        handle->heightAnchor().equalTo(5),
        title->topAnchor().equalTo(handle->bottomAnchor(), 20),
        title->leadingAnchor().equalTo(container->leadingAnchor(), 20),
        create->centerYAnchor().equalTo(title->centerYAnchor()),
        create->trailingAnchor().equalTo(container->trailingAnchor(), -20),
        create->widthAnchor().equalTo(32),
        create->heightAnchor().equalTo(32),
        table->topAnchor().equalTo(title->bottomAnchor(), 16),
        table->leadingAnchor().equalTo(container->leadingAnchor()),
        table->trailingAnchor().equalTo(container->trailingAnchor()),
        table->bottomAnchor().equalTo(container->bottomAnchor()),
        empty->topAnchor().equalTo(title->bottomAnchor(), 16),
        empty->leadingAnchor().equalTo(container->leadingAnchor()),
        empty->trailingAnchor().equalTo(container->trailingAnchor()),
        empty->bottomAnchor().equalTo(container->bottomAnchor()),
        symbol->widthAnchor().equalTo(80),
        symbol->heightAnchor().equalTo(80),
        stack->centerXAnchor().equalTo(empty->centerXAnchor()),
        stack->centerYAnchor().equalTo(empty->centerYAnchor()),
    });
    view->layoutIfNeeded();
    const Size titleSize = title->intrinsicContentSize();
    expectFrame(*container, {0, 344, 390, 500});
    expectFrame(*handle, {175, 12, 40, 5});
    expectFrame(*title, {20, 37, titleSize.width, titleSize.height});
    expectFrame(*create, {338, 37 + titleSize.height / 2 - 16, 32, 32});
    const double tableTop = 37 + titleSize.height + 16;
    expectFrame(*table, {0, tableTop, 390, 500 - tableTop});
    expectFrame(*empty, {0, tableTop, 390, 500 - tableTop});

    const Size h = heading->intrinsicContentSize(), n = hint->intrinsicContentSize();
    const double width = std::max({80.0, h.width, n.width});
    const double height = 80 + 12 + h.height + 12 + n.height;
    EXPECT_EQ(n.height, 2 * Font::system(14).lineHeight());
    expectFrame(*stack, {(390 - width) / 2, (500 - tableTop - height) / 2, width, height});
    expectFrame(*symbol, {(width - 80) / 2, 0, 80, 80});
    expectFrame(*heading, {(width - h.width) / 2, 92, h.width, h.height});
    expectFrame(*hint, {(width - n.width) / 2, 104 + h.height, n.width, n.height});

    // The sheet's top corners only are rounded.
    container->layer().setMaskedCorners(kMinXMinYCorner | kMaxXMinYCorner);
    EXPECT_EQ(container->value("maskedCorners"), PropertyValue(3));
}

TEST(Layout, CollectionRowPlacesIconNameCountAndChevron) {
    auto content = std::make_shared<View>(Rect{0, 0, 358, 70});
    auto icon = constrained(*content);
    auto folder = constrained<ImageView>(*icon, Image::systemNamed("folder.fill"));
    auto name = constrained<Label>(*content, "Trips");
    name->setFont(Font::system(16, Font::semibold));
    auto count = constrained<Label>(*content, "0 posts");
    count->setFont(Font::system(14));
    auto chevron = constrained<ImageView>(*content, Image::systemNamed("chevron.right"));
    Constraint::activate({
        icon->leadingAnchor().equalTo(content->leadingAnchor(), 16),
        icon->centerYAnchor().equalTo(content->centerYAnchor()),
        icon->widthAnchor().equalTo(48),
        icon->heightAnchor().equalTo(48),
        folder->centerXAnchor().equalTo(icon->centerXAnchor()),
        folder->centerYAnchor().equalTo(icon->centerYAnchor()),
        folder->widthAnchor().equalTo(24),
        folder->heightAnchor().equalTo(24),
        name->topAnchor().equalTo(content->topAnchor(), 16),
        name->leadingAnchor().equalTo(icon->trailingAnchor(), 12),
        name->trailingAnchor().equalTo(chevron->leadingAnchor(), -8),
        count->topAnchor().equalTo(name->bottomAnchor(), 4),
        count->leadingAnchor().equalTo(name->leadingAnchor()),
        count->trailingAnchor().equalTo(name->trailingAnchor()),
        chevron->centerYAnchor().equalTo(content->centerYAnchor()),
        chevron->trailingAnchor().equalTo(content->trailingAnchor(), -16),
        chevron->widthAnchor().equalTo(12),
        chevron->heightAnchor().equalTo(20),
    });
    content->layoutIfNeeded();
    expectFrame(*icon, {16, 11, 48, 48});
    expectFrame(*folder, {12, 12, 24, 24});
    expectFrame(*chevron, {330, 25, 12, 20});
    const double nameHeight = Font::system(16, Font::semibold).lineHeight();
    expectFrame(*name, {76, 16, 246, nameHeight});
    expectFrame(*count, {76, 20 + nameHeight, 246, Font::system(14).lineHeight()});
}

TEST(Layout, PrioritiesDecideBetweenConflictingWishes) {
    struct Case {
        const char* name;
        std::function<std::vector<std::shared_ptr<Constraint>>(View&)> make;
        double width;
    };
    const Case cases[] = {
        {"required beats optional",
         [](View& v) {
             return std::vector{v.widthAnchor().equalTo(100)->withPriority(500), v.widthAnchor().greaterThanOrEqualTo(150)};
         },
         150},
        {"higher optional beats lower",
         [](View& v) {
             return std::vector{v.widthAnchor().lessThanOrEqualTo(120)->withPriority(750),
                                v.widthAnchor().equalTo(200)->withPriority(250)};
         },
         120},
        {"an inequality that holds leaves the equality alone",
         [](View& v) { return std::vector{v.widthAnchor().lessThanOrEqualTo(300), v.widthAnchor().equalTo(200)}; }, 200},
        {"multiplier of another dimension",
         [](View& v) {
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
        Constraint::activate(c.make(*v));
        Constraint::activate({v->heightAnchor().equalTo(10), v->leadingAnchor().equalTo(root->leadingAnchor()),
                              v->topAnchor().equalTo(root->topAnchor())});
        root->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(v->frame().width, c.width);
    }
}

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
    root->setFrame({0, 0, 300, 150});
    expectFrame(*fill, {10, 10, 280, 130});
    expectFrame(*pinnedRight, {250, 0, 50, 20});
    expectFrame(*fixed, {0, 0, 20, 20});
}
