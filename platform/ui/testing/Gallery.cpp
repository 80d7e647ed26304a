/*
 * Builds a 390 × 844 sample screen that sets controls, text styles, shadows, image modes and
 * loading animations out at fixed positions. makeGallery creates one content view, fills it from
 * top to bottom with the help of the small label and card builders, and returns it to the caller.
 * loadingStyles takes a single clock reading and staggers the dots, pulses and bars from it, while
 * the arc comes from makeLoadingArc, which other code can call too. No state is kept between
 * calls, so each gallery has its own views and its own tap counter.
 */
#include "platform/ui/testing/Gallery.h"

#include "platform/core/Clock.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/PageControl.h"
#include "platform/ui/controls/StackView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/view/Constraint.h"

namespace ui::testing {
namespace {


// Zero lines means no limit, so long text wraps and explicit line breaks show; the caller sets a
// frame or leaves the size to a stack.
std::shared_ptr<Label> label(const std::string& text, double size, int weight, Color color = Color::label()) {
    auto l = std::make_shared<Label>(text);
    l->setFont(Font::system(size, weight));
    l->setTextColor(color);
    l->setNumberOfLines(0);
    return l;
}

// The shadow settings differ by caller: a positive offset height drops the shadow below the card,
// a negative one casts it above, as the bottom sheet needs.
std::shared_ptr<View> card(Rect frame, double radius, float opacity, Size offset, double blur) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(Color::systemBackground());
    v->setCornerRadius(radius);
    v->setShadowColor(Color::black());
    v->setShadowOpacity(opacity);
    v->setShadowOffset(offset);
    v->setShadowRadius(blur);
    return v;
}

// The four loading animations, side by side, each in a 60 × 60 box.
std::shared_ptr<View> loadingStyles(double now) {
    // The boxes start at x = 10, 95, 180 and 265, so the last one ends at 325, inside the
    // 350-point row.
    auto row = std::make_shared<View>(Rect{20, 700, 350, 80});
    for (int style = 0; style < 4; ++style) {
        auto box = std::make_shared<View>(Rect{10.0 + style * 85, 10, 60, 60});
        row->addSubview(box);
        if (style == 0) {
            // The arc is a bare layer and not a view, so it goes straight into the box's layer;
            // its 60 × 60 frame fills the box.
            box->layer().addSublayer(makeLoadingArc(true));
        } else if (style == 1) {
            const Color colors[] = {Color::systemBlue(), Color::systemTeal(), Color::systemIndigo()};
            for (int i = 0; i < 3; ++i) {
                // Dots start at x = 2, 24 and 46. The middle one is centred at 30, half the box
                // width, and the other two lie 22 points to either side.
                auto dot = std::make_shared<View>(Rect{24.0 + (i - 1) * 22, 24, 12, 12});
                dot->setBackgroundColor(colors[i]);
                // Half of the 12-point side, which turns the square into a circle.
                dot->setCornerRadius(6);
                KeyframeAnimation scale("transform.scale");
                // Starts and ends at the same scale, so the repeat has no visible jump. At the
                // peak a dot is 12 × 1.4 = 16.8 points wide.
                scale.values = {1.0, 1.4, 1.0};
                scale.keyTimes = {0, 0.5, 1};
                scale.duration = 1.2;
                scale.repeatCount = LayerAnimation::kRepeatForever;
                // Start times of 0, 0.3 and 0.6 seconds after the shared reading make the swelling
                // travel from left to right. Separate clock readings per dot could let the spacing
                // drift.
                scale.beginTime = now + i * 0.3;
                dot->layer().addAnimation(scale, "scaleAnimation");
                box->addSubview(dot);
            }
        } else if (style == 2) {
            for (int i = 0; i < 2; ++i) {
                // Both circles share one frame and differ only in phase.
                auto circle = std::make_shared<View>(Rect{5, 5, 50, 50});
                circle->setBackgroundColor(Color::systemBlue().withAlphaComponent(0.4));
                circle->setCornerRadius(25);
                // The 50-point circle grows from 25 to 60 points across, the full box width at its
                // largest.
                BasicAnimation scale("transform.scale");
                scale.fromValue = 0.5;
                scale.toValue = 1.2;
                BasicAnimation fade("opacity");
                fade.fromValue = 0.8;
                // Reaching zero opacity at the largest size hides the jump back to the small
                // circle when the group repeats.
                fade.toValue = 0;
                AnimationGroup group;
                group.add(scale);
                group.add(fade);
                // Timing is set on the group and not on its two members, so that scale and fade
                // run and repeat together.
                group.duration = 1.5;
                group.repeatCount = LayerAnimation::kRepeatForever;
                // The offset is half of the 1.5-second cycle: one circle is midway through its
                // growth when the other starts again.
                group.beginTime = now + i * 0.75;
                circle->layer().addAnimation(group, "pulseAnimation");
                box->addSubview(circle);
            }
        } else {
            for (int k = -2; k <= 2; ++k) {
                // Bars start at x = 8, 18, 28, 38 and 48. Counting k from -2 puts the middle
                // 4-point bar on the box's centre line at 30.
                auto bar = std::make_shared<View>(Rect{28.0 + k * 10, 15, 4, 30});
                bar->setBackgroundColor(Color::systemBlue());
                bar->setCornerRadius(2);
                KeyframeAnimation wave("transform.scale.y");
                // Only the height changes: a bar shrinks from 30 to 12 points and back.
                wave.values = {1.0, 0.4, 1.0};
                wave.keyTimes = {0, 0.5, 1};
                wave.duration = 1.3;
                wave.repeatCount = LayerAnimation::kRepeatForever;
                // Adding 2 turns k into a delay index from 0 to 4, so the leftmost bar starts at
                // once and the rightmost 0.6 seconds later.
                wave.beginTime = now + (k + 2) * 0.15;
                bar->layer().addAnimation(wave, "waveAnimation");
                box->addSubview(bar);
            }
        }
    }
    return row;
}

}  // namespace

// The full circle is drawn as the path and the gap is made by the stroke end, so the arc's length
// can be changed without touching the geometry.
std::shared_ptr<ShapeLayer> makeLoadingArc(bool turning) {
    auto arc = std::make_shared<ShapeLayer>();
    arc->setFrame({0, 0, 60, 60});
    QPainterPath path;
    // Qt measures angles counterclockwise from three o'clock, so 90 starts at the top and a sweep
    // of -360 runs clockwise. The move comes first; without it arcTo would draw a line from the
    // path's origin to the circle.
    path.arcMoveTo(QRectF(5, 5, 50, 50), 90);
    path.arcTo(QRectF(5, 5, 50, 50), 90, -360);
    arc->setPath(path);
    arc->setFillColor(Color::clear());
    arc->setStrokeColor(Color::systemBlue());
    arc->setLineWidth(4);
    arc->setLineCap(ShapeLayer::LineCap::round);
    // Strokes 0.7 × 360 = 252 degrees from the top and leaves a gap of 108. The 5-point inset of
    // the path leaves room for the 2 points of line width outside it.
    arc->setStrokeEnd(0.7);
    if (turning) {
        BasicAnimation spin("transform.rotation.z");
        spin.toValue = 2 * M_PI;
        spin.duration = 1.0;
        // With cumulative repeats each turn builds on the angle reached by the one before.
        spin.cumulative = true;
        spin.repeatCount = LayerAnimation::kRepeatForever;
        arc->addAnimation(spin, "rotationAnimation");
    }
    return arc;
}

std::shared_ptr<View> makeGallery() {
    auto content = std::make_shared<View>(Rect{0, 0, 390, 844});
    content->setBackgroundColor(Color::systemGray6());
    // The content view follows its parent's size, but the frames below are laid out for a width of
    // 390: 20-point margins around 350 points.
    content->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);

    auto title = label("Gallery", 28, Font::bold);
    title->setFrame({20, 50, 350, 34});
    content->addSubview(title);
    auto body = label("Body 17 regular, with emoji 🎉 and a line that wraps onto a second line.", 17, Font::regular);
    body->setFrame({20, 88, 350, 44});
    content->addSubview(body);
    auto secondary = label("Subheadline 15 medium, secondary", 15, Font::medium, Color::secondaryLabel());
    secondary->setFrame({20, 134, 350, 20});
    content->addSubview(secondary);
    auto tertiary = label("Caption 12 bold, tertiary", 12, Font::bold, Color::tertiaryLabel());
    tertiary->setFrame({20, 156, 350, 16});
    content->addSubview(tertiary);

    auto system = std::make_shared<Button>();
    system->setAccessibilityIdentifier("systemButton");
    system->setTitle("System button");
    system->setFrame({20, 180, 160, 34});
    content->addSubview(system);
    auto pressed = std::make_shared<Button>();
    pressed->setTitle("Pressed");
    pressed->setFrame({190, 180, 90, 34});
    // Set by hand to show the highlighted look without a touch.
    pressed->setHighlighted(true);
    content->addSubview(pressed);
    auto symbolButton = std::make_shared<Button>();
    symbolButton->setImage(Image::systemNamed("plus.circle.fill"));
    symbolButton->setFrame({300, 181, 32, 32});
    content->addSubview(symbolButton);
    auto ok = std::make_shared<Button>();
    ok->setTitle("OK");
    ok->setTitleFont(Font::system(17, Font::semibold));
    ok->setTitleColor(Color::white());
    ok->setBackgroundColor(Color::systemBlue());
    ok->setCornerRadius(12);
    ok->setFrame({20, 222, 170, 50});
    content->addSubview(ok);
    auto disabled = std::make_shared<Button>();
    disabled->setTitle("Disabled");
    disabled->setEnabled(false);
    disabled->setFrame({200, 230, 100, 34});
    content->addSubview(disabled);

    auto field = std::make_shared<TextField>();
    field->setBorderStyle(TextField::BorderStyle::roundedRect);
    field->setPlaceholder("Paste the post link");
    field->setFrame({20, 282, 350, 40});
    content->addSubview(field);
    auto editing = std::make_shared<TextField>();
    editing->setBorderStyle(TextField::BorderStyle::roundedRect);
    editing->setFrame({20, 328, 350, 40});
    // Left empty, with an identifier by which a caller can find the field and type into it.
    editing->setAccessibilityIdentifier("editing");
    content->addSubview(editing);

    const char* symbols[] = {"checkmark.circle.fill", "plus.circle.fill", "folder.badge.plus", "folder.fill",
                             "chevron.right", "trash"};
    const Color tints[] = {Color::systemGreen(), Color::systemBlue(), Color::systemGray3(), Color::systemBlue(),
                           Color::systemGray3(), Color::systemRed()};
    // The two arrays are read in parallel, so a new symbol needs a tint at the same index and a
    // higher loop bound.
    for (int i = 0; i < 6; ++i) {
        auto image = std::make_shared<ImageView>(Image::systemNamed(symbols[i], 30));
        image->setContentMode(ContentMode::scaleAspectFit);
        image->setTintColor(tints[i]);
        image->setFrame({20.0 + i * 58, 380, 40, 40});
        content->addSubview(image);
    }
    const ContentMode modes[] = {ContentMode::scaleToFill, ContentMode::scaleAspectFit, ContentMode::scaleAspectFill};
    for (int i = 0; i < 3; ++i) {
        // The same picture in three equal frames makes the content modes comparable. Clipping
        // matters for scaleAspectFill, whose picture can extend past the frame.
        auto image = std::make_shared<ImageView>(Image::named("post-placeholder"));
        image->setContentMode(modes[i]);
        image->setClipsToBounds(true);
        image->setBackgroundColor(Color::systemGray4());
        image->setCornerRadius(16);
        image->setBorderWidth(1);
        image->setBorderColor(Color::systemGray4());
        image->setFrame({20.0 + i * 120, 432, 110, 70});
        content->addSubview(image);
    }
    auto badge = label("VIDEO", 12, Font::bold, Color::white());
    badge->setTextAlignment(TextAlignment::center);
    badge->setBackgroundColor(Color::black().withAlphaComponent(0.7));
    badge->setCornerRadius(8);
    badge->setClipsToBounds(true);
    badge->setFrame({318, 444, 60, 24});
    // Added after the pictures so that it lies over the third one, which spans x from 260 to 370;
    // the badge runs 8 points past its right edge.
    content->addSubview(badge);

    auto large = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::large);
    large->setColor(Color::systemBlue());
    large->setFrame({20, 515, 37, 37});
    large->startAnimating();
    content->addSubview(large);
    auto medium = std::make_shared<ActivityIndicator>();
    // This indicator is never started, so it would be hidden without this setting; it shows the
    // resting look.
    medium->setHidesWhenStopped(false);
    medium->setFrame({70, 523, 20, 20});
    content->addSubview(medium);
    auto pages = std::make_shared<PageControl>();
    pages->setNumberOfPages(5);
    pages->setCurrentPage(2);
    pages->setFrame({100, 520, 120, 26});
    content->addSubview(pages);

    auto loading = card({230, 510, 140, 60}, 16, 0.2f, {0, 4}, 12);
    content->addSubview(loading);
    auto loadingLabel = label("Loading...", 15, Font::medium);
    loadingLabel->setTextAlignment(TextAlignment::center);
    loadingLabel->setFrame({0, 20, 140, 20});
    loading->addSubview(loadingLabel);

    auto sheet = card({20, 580, 350, 100}, 20, 0.1f, {0, -2}, 10);
    // Rounds the two top corners only, as on a sheet that rises from the bottom edge.
    sheet->layer().setMaskedCorners(kMinXMinYCorner | kMaxXMinYCorner);
    content->addSubview(sheet);
    // Centred by hand: 155 + 40 + 155 makes the sheet's 350 points.
    auto handle = std::make_shared<View>(Rect{155, 12, 40, 5});
    handle->setBackgroundColor(Color::systemGray3());
    handle->setCornerRadius(2.5);
    sheet->addSubview(handle);
    auto stack = std::make_shared<StackView>(std::vector<std::shared_ptr<View>>{
        label("No Collections", 18, Font::semibold, Color::secondaryLabel()),
        label("Create your first collection\nto save posts", 14, Font::regular, Color::tertiaryLabel())});
    stack->setAxis(LayoutAxis::vertical);
    stack->setAlignment(StackView::Alignment::center);
    stack->setSpacing(4);
    // Must be off before the constraints below are activated, or the stack's own frame would be
    // turned into constraints that compete with them.
    stack->setTranslatesAutoresizingMaskIntoConstraints(false);
    sheet->addSubview(stack);
    // The stack is already in the sheet here, as constraints between two views need a common
    // ancestor. The handle ends at y = 17, so 28 leaves 11 points under it.
    Constraint::activate({stack->centerXAnchor().equalTo(sheet->centerXAnchor()),
                          stack->topAnchor().equalTo(sheet->topAnchor(), 28)});

    content->addSubview(loadingStyles(core::Clock::now()));

    // The pressed button counts taps on its title, so a person can see clicks arrive.
    auto taps = std::make_shared<int>(0);
    // The button holds this action, so capturing it strongly would form a cycle and keep it alive.
    // The counter is shared so that it outlives this function; the first tap shows 1.
    system->addAction(ControlEvent::touchUpInside, [weak = std::weak_ptr<Button>(system), taps] {
        if (auto button = weak.lock()) button->setTitle("Tapped " + std::to_string(++*taps) + "×");
    });
    return content;
}


}  // namespace ui::testing
