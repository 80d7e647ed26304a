/*
 * Draws a ring of spokes whose bright spot is worked out from the clock, so no frame counter is
 * kept. Starting stores the time and asks the shared Animator for ticks, stopping ends them, and
 * draw turns the elapsed time into the leading spoke. Whether the view is hidden follows from the
 * animating flag and hidesWhenStopped together.
 */
#include "platform/ui/controls/ActivityIndicator.h"

#include <QPainter>
#include <cmath>

#include "platform/core/Clock.h"
#include "platform/ui/view/Animation.h"

namespace ui {
namespace {
constexpr int kSpokes = 12;
constexpr double kTurnSeconds = 1.0;
}  // namespace

ActivityIndicator::ActivityIndicator(Style style) : style_(style) {
    setUserInteractionEnabled(false);
    // Matches the defaults: not animating, and hidden when stopped.
    setHidden(true);
    const double side = style == Style::large ? kLargeSize : kMediumSize;
    setBounds({0, 0, side, side});
}

void ActivityIndicator::setStyle(Style style) {
    style_ = style;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ActivityIndicator::setColor(Color color) {
    color_ = color;
    setNeedsDisplay();
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // Switching this off shows a stopped indicator; switching it on leaves a running one visible.
    setHidden(hides && !animating_);
}

void ActivityIndicator::startAnimating() {
    // A second start must not reset startTime_, or the highlight would jump back to the first
    // spoke.
    if (animating_) return;
    animating_ = true;
    startTime_ = core::Clock::now();
    setHidden(false);
    Animator::shared().setTicking(*this, true);
    setNeedsDisplay();
}

void ActivityIndicator::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    Animator::shared().setTicking(*this, false);
    if (hidesWhenStopped_) setHidden(true);
    setNeedsDisplay();
}

Size ActivityIndicator::intrinsicContentSize() const {
    const double side = style_ == Style::large ? kLargeSize : kMediumSize;
    return {side, side};
}

void ActivityIndicator::draw(QPainter& painter) const {
    const Rect b = bounds();
    const double radius = std::min(b.width, b.height) / 2;
    const double spokeWidth = radius * 0.22;
    int lead = 0;
    if (animating_) {
        const double turns = (core::Clock::now() - startTime_) / kTurnSeconds;
        // Only the fraction of a turn counts: after 0.3 s, or 2.3 s, it is 0.3 × 12 = 3.6, so
        // spoke 3 leads.
        lead = static_cast<int>(std::floor((turns - std::floor(turns)) * kSpokes)) % kSpokes;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(b.midX(), b.midY());
    const QColor base = color_.resolved();
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the highlight is full; those behind it fade out.
        const int behind = (lead - i + kSpokes) % kSpokes;
        QColor c = base;
        // Fades evenly from the colour's full alpha at the lead to a quarter of it at 11 behind.
        c.setAlphaF(static_cast<float>(base.alphaF() * (1.0 - 0.75 * behind / (kSpokes - 1))));
        QPen pen(c, spokeWidth, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // The quarter turn taken off puts spoke 0 at the top; as y grows downwards, higher numbers
        // follow clockwise.
        const double angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        // Each line stops half its width short of the radius, so its round cap ends on the edge.
        painter.drawLine(QPointF(std::cos(angle) * radius * 0.5, std::sin(angle) * radius * 0.5),
                         QPointF(std::cos(angle) * (radius - spokeWidth / 2), std::sin(angle) * (radius - spokeWidth / 2)));
    }
    painter.restore();
}

namespace {
const NameTable<ActivityIndicator::Style> kStyles{{"medium", ActivityIndicator::Style::medium},
                                                  {"large", ActivityIndicator::Style::large}};
}  // namespace

const PropertyTable& ActivityIndicator::properties() const {
    static const PropertyTable table = [] {
        PropertyTable t(&View::viewProperties());
        t.named<ActivityIndicator>("style", kStyles, &ActivityIndicator::style, &ActivityIndicator::setStyle);
        t.value<std::optional<Color>, ActivityIndicator>("color", &ActivityIndicator::color, &ActivityIndicator::setColor);
        t.value<bool, ActivityIndicator>("hidesWhenStopped", &ActivityIndicator::hidesWhenStopped,
                                         &ActivityIndicator::setHidesWhenStopped);
        return t;
    }();
    return table;
}

}  // namespace ui
