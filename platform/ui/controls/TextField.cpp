/*
 * Edits, measures and draws a single line of text. Typing, deleting, cutting and pasting go
 * through replaceSelection, which changes the text, sets the caret and sends editingChanged. The
 * selection runs between anchor_ and caret_, in UTF-16 units, and marked text from an input method
 * is kept apart from text_. shaped() joins the two into one cached layout, from which drawing, hit
 * testing and scrolling take their positions. Changes to text, font or selection call
 * selectionChanged, which scrolls the caret into view and redraws.
 */
#include "platform/ui/controls/TextField.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QStringView>
#include <algorithm>
#include <string_view>

#include "platform/core/Text.h"

namespace ui {
namespace {
// Room between a rounded border and the text.
constexpr double kTextInset = 8;
constexpr double kCaretWidth = 2;
// The corners of a rounded border on a field whose layer has none.
constexpr double kBorderRadius = 5;
}  // namespace

TextField::TextField() = default;

// Replaces the whole text and puts the caret at its end. No editingChanged is sent, so an action
// on that event may call this without looping.
void TextField::setText(const std::string& text) {
    text_ = QString::fromStdString(text);
    caret_ = anchor_ = static_cast<int>(text_.size());
    selectionChanged();
}

void TextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(Font font) {
    font_ = font;
    invalidateIntrinsicContentSize();
    selectionChanged();
}

void TextField::setTextColor(Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    selectionChanged();
}

void TextField::setBorderStyle(BorderStyle style) {
    border_ = style;
    selectionChanged();
}

void TextField::setSelection(int start, int end) {
    const int n = static_cast<int>(text_.size());
    // start goes to the anchor and end to the caret, so end may lie before start. In a text of
    // length 5, (2, 99) selects 2 to 5.
    anchor_ = std::clamp(start, 0, n);
    caret_ = std::clamp(end, 0, n);
    selectionChanged();
}

void TextField::replaceSelection(const QString& replacement) {
    // Read before the text and caret change. Replacing 1 to 3 of "hello" with "a" gives "halo" and
    // puts the caret at 1 + 1 = 2.
    const int start = selectionStart();
    text_.replace(start, selectionEnd() - start, replacement);
    caret_ = anchor_ = start + static_cast<int>(replacement.size());
    marked_.clear();
    selectionChanged();
    // Sent last, so actions find the new text, caret and scroll in place.
    sendActions(ControlEvent::editingChanged);
}

void TextField::insertText(const std::string& text) {
    // A single line: line breaks in pasted or typed text become nothing.
    QString clean = QString::fromStdString(text);
    clean.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    // Empty input still goes on while there is marked text, since replaceSelection is what clears
    // it.
    if (clean.isEmpty() && marked_.isEmpty()) return;
    replaceSelection(clean);
}

void TextField::setMarkedText(const std::string& text) {
    // Each call replaces the marked text as a whole. It isn't part of text_, so editingChanged
    // isn't sent.
    marked_ = QString::fromStdString(text);
    selectionChanged();
}

void TextField::deleteBackward() {
    if (selectionStart() == selectionEnd()) {
        if (caret_ == 0) return;
        // With no selection, one is made over the character before the caret, so a character of
        // several UTF-16 units goes as a whole.
        anchor_ = previousBoundary(caret_);
    }
    replaceSelection(QString());
}

void TextField::paste() {
    const QString clip = QGuiApplication::clipboard()->text();
    if (!clip.isEmpty()) insertText(clip.toStdString());
}

namespace {
std::u16string_view utf16(const QString& text) {
    // The view borrows the string's memory, so it must not outlive the QString.
    const QStringView view(text);
    return {view.utf16(), static_cast<std::size_t>(view.size())};
}
}  // namespace

// ICU's grapheme rules, the same as core::text::characters uses everywhere else.
int TextField::previousBoundary(int index) const {
    return static_cast<int>(core::text::previousCharacterBoundary(utf16(text_), static_cast<std::size_t>(index)));
}

int TextField::nextBoundary(int index) const {
    return static_cast<int>(core::text::nextCharacterBoundary(utf16(text_), static_cast<std::size_t>(index)));
}

bool TextField::keyPressed(const KeyPress& key) {
    const int n = static_cast<int>(text_.size());
    auto move = [&](int to) {
        caret_ = to;
        if (!key.shift) anchor_ = to;
        selectionChanged();
    };
    switch (key.key) {
        case KeyPress::Key::returnKey: {
            auto d = delegate.lock();
            // Without a delegate, Return counts as allowed. The delegate can hold back
            // editingDidEndOnExit, but primaryActionTriggered is sent either way.
            if (!d || d->textFieldShouldReturn(*this)) sendActions(ControlEvent::editingDidEndOnExit);
            sendActions(ControlEvent::primaryActionTriggered);
            return true;
        }
        case KeyPress::Key::backspace: deleteBackward(); return true;
        case KeyPress::Key::deleteForward:
            if (selectionStart() == selectionEnd()) {
                if (caret_ >= n) return true;
                anchor_ = nextBoundary(caret_);
            }
            replaceSelection(QString());
            return true;
        case KeyPress::Key::left:
            // A plain arrow drops a selection at its edge instead of stepping: with 2 to 5
            // selected, left goes to 2 and right to 5. With shift the step starts from the caret.
            move(!key.shift && selectionStart() != selectionEnd() ? selectionStart() : previousBoundary(caret_));
            return true;
        case KeyPress::Key::right:
            move(!key.shift && selectionStart() != selectionEnd() ? selectionEnd() : nextBoundary(caret_));
            return true;
        case KeyPress::Key::home: move(0); return true;
        case KeyPress::Key::end: move(n); return true;
        case KeyPress::Key::selectAll: setSelection(0, n); return true;
        case KeyPress::Key::paste: paste(); return true;
        case KeyPress::Key::copy:
        case KeyPress::Key::cut:
            if (selectionStart() != selectionEnd()) {
                QGuiApplication::clipboard()->setText(text_.mid(selectionStart(), selectionEnd() - selectionStart()));
                if (key.key == KeyPress::Key::cut) replaceSelection(QString());
            }
            return true;
        case KeyPress::Key::escape:
        case KeyPress::Key::other: break;
    }
    // Keys not handled above may still carry text; one without text is reported as unhandled.
    if (!key.text.empty()) {
        insertText(key.text);
        return true;
    }
    return false;
}

void TextField::didBecomeFirstResponder() { began(); }
void TextField::didResignFirstResponder() { ended(); }

void TextField::began() {
    // The flag pairs each begin with one end. It is set before the calls out, so a nested call
    // does nothing.
    if (wasEditing_) return;
    wasEditing_ = true;
    if (auto d = delegate.lock()) d->textFieldDidBeginEditing(*this);
    sendActions(ControlEvent::editingDidBegin);
}

void TextField::ended() {
    if (!wasEditing_) return;
    wasEditing_ = false;
    if (auto d = delegate.lock()) d->textFieldDidEndEditing(*this);
    sendActions(ControlEvent::editingDidEnd);
}

void TextField::touchesBegan(const Touch& touch) {
    Control::touchesBegan(touch);
    if (!isEnabled()) return;
    const Point p = convertPointFrom(touch.locationInWindow, nullptr);
    // The delegate is asked only when editing would start; a touch in a field already being edited
    // just moves the caret. If it refuses, the base class has already sent touchDown.
    if (!isFirstResponder()) {
        auto d = delegate.lock();
        if (d && !d->textFieldShouldBeginEditing(*this)) return;
        if (!becomeFirstResponder()) return;
    }
    caret_ = anchor_ = indexAt(p.x);
    selectionChanged();
}

void TextField::layoutSubviews() {
    // A new width changes how much text fits, so the scroll is checked again.
    Control::layoutSubviews();
    keepCaretInSight();
}

Rect TextField::textRect() const {
    const Rect b = bounds();
    const double inset = border_ == BorderStyle::roundedRect ? kTextInset : 0;
    // A field narrower than both insets gets a width of 0, not a negative one: 10 - 16 = -6
    // becomes 0.
    return {b.x + inset, b.y, std::max(0.0, b.width - 2 * inset), b.height};
}

const TextField::Shaped& TextField::shaped() const {
    const int markedAt = std::clamp(caret_, 0, static_cast<int>(text_.size()));
    QString shown = text_;
    shown.insert(markedAt, marked_);
    // The layout is reused while the shown string, the marked position and the font stay the same.
    // Callers get a reference to this one cache, so a later reshape replaces what it refers to.
    if (shaped_.layout && shown == shaped_.shown && markedAt == shaped_.markedAt && font_ == shapedFont_) return shaped_;
    auto formats = TextLayout::emojiFormats(shown, font_);
    if (!marked_.isEmpty()) {
        QTextLayout::FormatRange underline;
        underline.start = markedAt;
        underline.length = static_cast<int>(marked_.size());
        underline.format.setFontUnderline(true);
        formats.push_back(underline);
    }
    auto layout = std::make_unique<QTextLayout>(shown, font_.qfont());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->beginLayout();
    layout->createLine().setLineWidth(1e7);
    layout->endLayout();
    shaped_ = {std::move(shown), markedAt, static_cast<int>(marked_.size()), std::move(layout)};
    shapedFont_ = font_;
    return shaped_;
}

// The caret, and what follows it, stand after the marked text while an input method composes.
int TextField::shownIndex(int index) const { return index < caret_ ? index : index + static_cast<int>(marked_.size()); }

double TextField::textWidth() const {
    const Shaped& s = shaped();
    // Up to the last caret position: trailing spaces count, as the caret stands after them.
    return s.layout->lineAt(0).cursorToX(static_cast<int>(s.shown.size()));
}

double TextField::textOrigin() const {
    const Rect r = textRect();
    const double full = textWidth();
    // Text wider than the field starts at its leading edge and scrolls.
    if (full > r.width) return r.x - scroll_;
    // For a text rectangle from 8 to 108 and a text 60 wide, centred text starts at 58 - 30 = 28
    // and right-aligned text at 108 - 60 = 48.
    if (alignment_ == TextAlignment::center) return r.midX() - full / 2;
    if (alignment_ == TextAlignment::right) return r.maxX() - full;
    return r.x;
}

// shownIndex steps over the marked text, since the layout includes it and index doesn't.
double TextField::xOf(int index) const { return textOrigin() + shaped().layout->lineAt(0).cursorToX(shownIndex(index)); }

int TextField::indexAt(double x) const {
    const Shaped& s = shaped();
    // The layout counts the marked text, so its index is mapped back to one in text_. With "ab",
    // marked "xy", then "cd", position 5 becomes 3, and position 3, inside the marked text,
    // becomes 2.
    int index = s.layout->lineAt(0).xToCursor(x - textOrigin(), QTextLine::CursorBetweenCharacters);
    // A point inside the marked text puts the caret where the marked text stands.
    if (index > s.markedAt) index = std::max(s.markedAt, index - s.markedLength);
    return std::clamp(index, 0, static_cast<int>(text_.size()));
}

void TextField::keepCaretInSight() {
    const double visible = textRect().width;
    const double full = textWidth();
    if (full <= visible) {
        scroll_ = 0;
        return;
    }
    const double caret = shaped().layout->lineAt(0).cursorToX(shownIndex(caret_));
    // Moves the scroll no further than needed: with 100 visible, 250 of text and the caret at 180,
    // a scroll of 0 becomes 80, and one of 120 stays.
    scroll_ = std::clamp(scroll_, caret - visible, caret);
    // After a deletion the scroll may lie past the text's new end; this closes the gap.
    scroll_ = std::clamp(scroll_, 0.0, full - visible);
}

void TextField::selectionChanged() {
    keepCaretInSight();
    setNeedsDisplay();
}

Rect TextField::caretRect() const {
    const Rect r = textRect();
    const double h = font_.lineHeight();
    return {xOf(caret_) - kCaretWidth / 2, r.midY() - h / 2, kCaretWidth, h};
}

Size TextField::intrinsicContentSize() const {
    const double inset = border_ == BorderStyle::roundedRect ? kTextInset : 0;
    // The text scrolls, so no width is asked for. A line height of 20 with a rounded border gives
    // a height of 36.
    return {kNoIntrinsicMetric, font_.lineHeight() + 2 * inset};
}

void TextField::draw(QPainter& painter) const {
    const bool editing = isFirstResponder();
    const Rect b = bounds();
    if (border_ == BorderStyle::roundedRect) {
        painter.setPen(QPen(Color::systemGray4().resolved(), 1));
        painter.setBrush(Qt::NoBrush);
        // The line runs half a point inside the edge, so its corners sit on the layer's.
        const double radius = cornerRadius() > 0 ? std::max(0.0, cornerRadius() - 0.5) : kBorderRadius;
        painter.drawRoundedRect(QRectF(b.x + 0.5, b.y + 0.5, b.width - 1, b.height - 1), radius, radius);
    }
    const Rect r = textRect();
    painter.save();
    // Wider than the text rectangle by the caret's width on each side, so a caret at either edge
    // isn't cut.
    painter.setClipRect(QRectF(r.x - kCaretWidth, r.y, r.width + 2 * kCaretWidth, r.height), Qt::IntersectClip);
    if (text_.isEmpty() && marked_.isEmpty()) {
        painter.setPen(Color::tertiaryLabel().resolved());
        TextLayout::draw(painter, QString::fromStdString(placeholder_), font_, r, alignment_, 1);
    } else {
        const double h = font_.lineHeight();
        if (editing && selectionStart() != selectionEnd()) {
            // Painted before the glyphs, so the text lies on top of it.
            const double x0 = xOf(selectionStart()), x1 = xOf(selectionEnd());
            painter.fillRect(QRectF(x0, r.midY() - h / 2, x1 - x0, h), effectiveTintColor().withAlphaComponent(0.25).resolved());
        }
        const QTextLine line = shaped().layout->lineAt(0);
        // The baseline comes from the field's font, so a taller fallback glyph doesn't shift the
        // text: midY 20, height 16 and ascent 12 give 24. The layout is placed by its top, so the
        // line's own ascent is taken off when drawing.
        const double baseline = r.midY() - QFontMetricsF(font_.qfont()).height() / 2 + QFontMetricsF(font_.qfont()).ascent();
        painter.save();
        // Scrolled text is cut at the text rectangle, so no sliver of a glyph shows in the inset.
        if (textWidth() > r.width) painter.setClipRect(QRectF(r.x, r.y, r.width, r.height), Qt::IntersectClip);
        painter.setPen(textColor_.resolved());
        shaped().layout->draw(&painter, QPointF(textOrigin(), baseline - line.ascent()));
        painter.restore();
    }
    // Drawn after the inner clip is undone, and over the placeholder in an empty field too.
    if (editing) {
        const Rect caret = caretRect();
        painter.fillRect(QRectF(caret.x, caret.y, kCaretWidth, caret.height), effectiveTintColor().resolved());
    }
    painter.restore();
}

namespace {
const NameTable<TextField::BorderStyle> kBorderStyles{{"none", TextField::BorderStyle::none},
                                                      {"roundedRect", TextField::BorderStyle::roundedRect}};
const NameTable<Autocapitalization> kCapitalizations{{"none", Autocapitalization::none},
                                                     {"words", Autocapitalization::words},
                                                     {"sentences", Autocapitalization::sentences},
                                                     {"allCharacters", Autocapitalization::allCharacters}};
}  // namespace

const PropertyTable& TextField::properties() const {
    // Built on the first call and shared by every text field.
    static const PropertyTable table = [] {
        PropertyTable t(&View::viewProperties());
        t.value<std::string, TextField>("text", &TextField::text, [](TextField& f, const std::string& s) { f.setText(s); });
        t.value<std::string, TextField>("placeholder", &TextField::placeholder,
                                        [](TextField& f, const std::string& s) { f.setPlaceholder(s); });
        t.font<TextField>("font", &TextField::font, &TextField::setFont);
        t.value<std::optional<Color>, TextField>("textColor", &TextField::textColor, &TextField::setTextColor);
        t.named<TextField>("textAlignment", textAlignmentNames(), &TextField::textAlignment, &TextField::setTextAlignment);
        t.named<TextField>("borderStyle", kBorderStyles, &TextField::borderStyle, &TextField::setBorderStyle);
        t.named<TextField>("autocapitalizationType", kCapitalizations, &TextField::autocapitalizationType,
                           &TextField::setAutocapitalizationType);
        return t;
    }();
    return table;
}

}  // namespace ui
