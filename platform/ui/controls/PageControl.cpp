/*
 * Draws one dot per page and turns a tap into a step of one page back or forward. The setters
 * clamp the page count and the current page, so drawing and tapping can rely on a valid index.
 * Only a tap sends valueChanged; setting the page from code doesn't.
 */
#include "platform/ui/controls/PageControl.h"

#include <QPainter>
#include <algorithm>

namespace ui {
namespace {
constexpr double kDot = 7, kPitch = 16, kHeight = 26;
}  // namespace

PageControl::PageControl() = default;

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    // Going from 5 pages to 3 with page 4 current moves it to 2. The inner max keeps the upper
    // limit at 0 when there are no pages.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page) {
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(Color color) {
    dotColor_ = color;
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(Color color) {
    currentColor_ = color;
    setNeedsDisplay();
}

void PageControl::touchesEnded(const Touch& touch) {
    // Worked out before the base class runs its actions, which could move the control.
    const bool inside = touchInside(touch);
    Control::touchesEnded(touch);
    if (!inside || pages_ < 2) return;
    const Point p = convertPointFrom(touch.locationInWindow, nullptr);
    // The half of the control tapped gives the direction, not the dot hit. With 5 pages and page 4
    // current, a tap on the right clamps to 4 again and sends nothing.
    const int next = std::clamp(current_ + (p.x < bounds().midX() ? -1 : 1), 0, pages_ - 1);
    if (next == current_) return;
    setCurrentPage(next);
    sendActions(ControlEvent::valueChanged);
}

Size PageControl::intrinsicContentSize() const { return {pages_ * kPitch + kPitch, kHeight}; }

void PageControl::draw(QPainter& painter) const {
    // Hidden dots still take their room, as the intrinsic size doesn't look at this flag.
    if (pages_ == 0 || (hidesForSinglePage_ && pages_ == 1)) return;
    const Rect b = bounds();
    // Centres the row: 3 dots in a width of 64 stand at 16, 32 and 48.
    const double start = b.midX() - (pages_ - 1) * kPitch / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < pages_; ++i) {
        painter.setBrush(i == current_ ? currentColor_.resolved() : dotColor_.resolved());
        painter.drawEllipse(QPointF(start + i * kPitch, b.midY()), kDot / 2, kDot / 2);
    }
    painter.restore();
}

const PropertyTable& PageControl::properties() const {
    static const PropertyTable table = [] {
        PropertyTable t(&View::viewProperties());
        t.value<int, PageControl>("numberOfPages", &PageControl::numberOfPages, &PageControl::setNumberOfPages);
        t.value<bool, PageControl>("hidesForSinglePage", &PageControl::hidesForSinglePage, &PageControl::setHidesForSinglePage);
        t.value<std::optional<Color>, PageControl>("pageIndicatorTintColor", &PageControl::pageIndicatorTintColor,
                                                   &PageControl::setPageIndicatorTintColor);
        t.value<std::optional<Color>, PageControl>("currentPageIndicatorTintColor", &PageControl::currentPageIndicatorTintColor,
                                                   &PageControl::setCurrentPageIndicatorTintColor);
        return t;
    }();
    return table;
}

}  // namespace ui
