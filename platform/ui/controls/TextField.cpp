#include "platform/ui/controls/TextField.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace ui {
namespace {
// Room between a rounded border and the text.
constexpr double kTextInset = 8;
constexpr double kCaretWidth = 2;
}  // namespace

TextField::TextField() = default;

void TextField::setText(const std::string& text) {
    text_ = QString::fromStdString(text);
    caret_ = anchor_ = static_cast<int>(text_.size());
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(Font font) {
    font_ = font;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void TextField::setTextColor(Color color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(BorderStyle style) {
    border_ = style;
    setNeedsDisplay();
}

void TextField::setSelection(int start, int end) {
    const int n = static_cast<int>(text_.size());
    anchor_ = std::clamp(start, 0, n);
    caret_ = std::clamp(end, 0, n);
    setNeedsDisplay();
}

void TextField::replaceSelection(const QString& replacement) {
    const int start = selectionStart();
    text_.replace(start, selectionEnd() - start, replacement);
    caret_ = anchor_ = start + static_cast<int>(replacement.size());
    marked_.clear();
    setNeedsDisplay();
    sendActions(ControlEvent::editingChanged);
}

void TextField::insertText(const std::string& text) {
    // A single line: line breaks in pasted or typed text become nothing.
    QString clean = QString::fromStdString(text);
    clean.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    if (clean.isEmpty() && marked_.isEmpty()) return;
    replaceSelection(clean);
}

void TextField::setMarkedText(const std::string& text) {
    marked_ = QString::fromStdString(text);
    setNeedsDisplay();
}

void TextField::deleteBackward() {
    if (selectionStart() == selectionEnd()) {
        if (caret_ == 0) return;
        anchor_ = previousBoundary(caret_);
    }
    replaceSelection(QString());
}

void TextField::paste() {
    const QString clip = QGuiApplication::clipboard()->text();
    if (!clip.isEmpty()) insertText(clip.toStdString());
}

int TextField::previousBoundary(int index) const {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
    finder.setPosition(index);
    const qsizetype p = finder.toPreviousBoundary();
    return p < 0 ? 0 : static_cast<int>(p);
}

int TextField::nextBoundary(int index) const {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_);
    finder.setPosition(index);
    const qsizetype p = finder.toNextBoundary();
    return p < 0 ? static_cast<int>(text_.size()) : static_cast<int>(p);
}

bool TextField::keyPressed(const KeyPress& key) {
    const int n = static_cast<int>(text_.size());
    auto move = [&](int to) {
        caret_ = to;
        if (!key.shift) anchor_ = to;
        setNeedsDisplay();
    };
    switch (key.key) {
        case KeyPress::Key::returnKey: {
            auto d = delegate.lock();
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
    if (!key.text.empty()) {
        insertText(key.text);
        return true;
    }
    return false;
}

void TextField::didBecomeFirstResponder() { began(); }
void TextField::didResignFirstResponder() { ended(); }

void TextField::began() {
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
    if (!isFirstResponder()) {
        auto d = delegate.lock();
        if (d && !d->textFieldShouldBeginEditing(*this)) return;
        if (!becomeFirstResponder()) return;
    }
    const int index = indexAt(p.x);
    caret_ = anchor_ = index;
    setNeedsDisplay();
}

Rect TextField::textRect() const {
    const Rect b = bounds();
    const double inset = border_ == BorderStyle::roundedRect ? kTextInset : 0;
    return {b.x + inset, b.y, std::max(0.0, b.width - 2 * inset), b.height};
}

double TextField::xOf(int index) const {
    const QFontMetricsF metrics(font_.qfont());
    const Rect r = textRect();
    const double full = metrics.horizontalAdvance(text_);
    double origin = r.x;
    if (alignment_ == TextAlignment::center) origin = r.midX() - full / 2;
    if (alignment_ == TextAlignment::right) origin = r.maxX() - full;
    return origin + metrics.horizontalAdvance(text_.left(index));
}

int TextField::indexAt(double x) const {
    int best = 0;
    double bestDistance = 1e300;
    for (int i = 0; i <= text_.size(); i = i < text_.size() ? nextBoundary(i) : i + 1) {
        const double d = std::abs(xOf(i) - x);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

Rect TextField::caretRect() const {
    const Rect r = textRect();
    const double h = font_.lineHeight();
    return {xOf(caret_) - kCaretWidth / 2, r.midY() - h / 2, kCaretWidth, h};
}

Size TextField::intrinsicContentSize() const {
    const double inset = border_ == BorderStyle::roundedRect ? kTextInset : 0;
    return {kNoIntrinsicMetric, font_.lineHeight() + 2 * inset};
}

void TextField::draw(QPainter& painter) const {
    const bool editing = isFirstResponder();
    const Rect b = bounds();
    if (border_ == BorderStyle::roundedRect) {
        painter.setPen(QPen(Color::systemGray4().resolved(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(b.x + 0.5, b.y + 0.5, b.width - 1, b.height - 1), 5, 5);
    }
    const Rect r = textRect();
    painter.save();
    painter.setClipRect(QRectF(r.x - kCaretWidth, r.y, r.width + 2 * kCaretWidth, r.height), Qt::IntersectClip);
    if (text_.isEmpty() && marked_.isEmpty()) {
        painter.setPen(Color::tertiaryLabel().resolved());
        TextLayout::draw(painter, QString::fromStdString(placeholder_), font_, r, alignment_, 1);
    } else {
        if (editing && selectionStart() != selectionEnd()) {
            const double x0 = xOf(selectionStart()), x1 = xOf(selectionEnd());
            const double h = font_.lineHeight();
            painter.fillRect(QRectF(x0, r.midY() - h / 2, x1 - x0, h), effectiveTintColor().withAlphaComponent(0.25).resolved());
        }
        const QFont qfont = font_.qfont();
        const QFontMetricsF metrics(qfont);
        painter.setFont(qfont);
        painter.setPen(textColor_.resolved());
        const double baseline = r.midY() - metrics.height() / 2 + metrics.ascent();
        painter.drawText(QPointF(xOf(0), baseline), text_.left(caret_));
        double x = xOf(caret_);
        if (!marked_.isEmpty()) {
            painter.drawText(QPointF(x, baseline), marked_);
            const double w = metrics.horizontalAdvance(marked_);
            painter.drawLine(QPointF(x, baseline + 2), QPointF(x + w, baseline + 2));
            x += w;
        }
        painter.drawText(QPointF(x, baseline), text_.mid(caret_));
    }
    if (editing) painter.fillRect(QRectF(caretRect().x, caretRect().y, kCaretWidth, caretRect().height), effectiveTintColor().resolved());
    painter.restore();
}

const PropertyTable& TextField::properties() const {
    static const PropertyTable table = [] {
        PropertyTable t(&View::viewProperties());
        t.add(
            "text", [](const View& v) { return PropertyValue(static_cast<const TextField&>(v).text()); },
            [](View& v, const PropertyValue& value) {
                auto* s = std::get_if<std::string>(&value);
                if (s) static_cast<TextField&>(v).setText(*s);
                return s != nullptr;
            });
        t.add(
            "placeholder", [](const View& v) { return PropertyValue(static_cast<const TextField&>(v).placeholder()); },
            [](View& v, const PropertyValue& value) {
                auto* s = std::get_if<std::string>(&value);
                if (s) static_cast<TextField&>(v).setPlaceholder(*s);
                return s != nullptr;
            });
        return t;
    }();
    return table;
}

}  // namespace ui
