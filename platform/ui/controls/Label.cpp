/*
 * Measures and draws text through the text layout helpers and caches the last intrinsic size.
 * Setters that affect the measurement drop the cache, invalidate the intrinsic size and redraw;
 * colour and alignment only redraw.
 */
#include "platform/ui/controls/Label.h"

#include <QPainter>
#include <algorithm>

namespace ui {

Label::Label() { setUserInteractionEnabled(false); }

Label::Label(std::string text) : Label() { setText(std::move(text)); }

void Label::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    qtext_ = QString::fromStdString(text_);
    // -2 matches neither a width nor the -1 for no limit, so the next query measures again.
    cachedLimit_ = -2;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Label::setFont(Font font) {
    font_ = font;
    cachedLimit_ = -2;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Label::setTextColor(Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
    lines_ = lines;
    cachedLimit_ = -2;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

Size Label::intrinsicContentSize() const { return intrinsicContentSize(-1); }

Size Label::intrinsicContentSize(double widthLimit) const {
    // A single line never wraps, so its size is cached under -1 whatever width is asked for.
    // Otherwise a new width measures again, as only the last one is kept.
    const double limit = lines_ == 1 ? -1 : widthLimit;
    if (limit != cachedLimit_) {
        cachedSize_ = TextLayout::measure(qtext_, font_, limit, lines_);
        cachedLimit_ = limit;
    }
    return cachedSize_;
}

Size Label::sizeThatFits(Size size) const {
    // Measured afresh, so a trial size doesn't push out the cached intrinsic size.
    return TextLayout::measure(qtext_, font_, lines_ == 1 ? -1 : size.width, lines_);
}

void Label::draw(QPainter& painter) const {
    painter.setPen(textColor_.resolved());
    block_.draw(painter, qtext_, font_, bounds(), alignment_, lines_);
}

Rect Label::contentExtent() const {
    // One line is drawn even in a label too short for it, centred; glyphs reach a little past
    // their line's box.
    const Rect b = bounds();
    // With a line height of 20, a label 10 high and a 16 point font, over is 5 and ink 4, so the
    // extent grows by 9 above and below and by 4 at the sides.
    const double over = std::max(0.0, (font_.lineHeight() - b.height) / 2);
    const double ink = font_.pointSize() / 4;
    return b.insetBy(-ink, -(over + ink));
}

const PropertyTable& Label::properties() const {
    static const PropertyTable table = [] {
        PropertyTable t(&View::viewProperties());
        t.value<std::string, Label>("text", &Label::text, [](Label& l, const std::string& s) { l.setText(s); });
        t.value<int, Label>("numberOfLines", &Label::numberOfLines, &Label::setNumberOfLines);
        t.font<Label>("font", &Label::font, &Label::setFont);
        t.value<std::optional<Color>, Label>("textColor", &Label::textColor, &Label::setTextColor);
        t.named<Label>("textAlignment", textAlignmentNames(), &Label::textAlignment, &Label::setTextAlignment);
        return t;
    }();
    return table;
}

}  // namespace ui
