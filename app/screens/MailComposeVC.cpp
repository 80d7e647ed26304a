/*
 * Lets the user edit and send a mail within the app. MailComposeVC builds a card with the
 * recipients, the subject and an editable MailBodyView, hands the finished message to the mail
 * service and reports the outcome to its delegate. MailBodyView keeps a text and a caret index;
 * touches and keys change them and request a redraw. Drawing, hit testing and cursor movement each
 * rebuild the layout with layOut at the same width, so a tap lands on the character that is drawn
 * there. The sending_ flag blocks a second send and a cancel while a send is running.
 */
#include "app/screens/MailComposeVC.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "platform/core/Console.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/view/Constraint.h"

namespace {

constexpr double kCaretWidth = 2;

// Lays the text out in lines of `width`; line feeds become line breaks of the same length,
// so indices into the text stay indices into the layout.
void layOut(QTextLayout& layout, const QString& text, const ui::Font& font, double width) {
    QString shown = text;
    // QTextLayout lays out a single paragraph and breaks at the line separator, not at a line
    // feed.
    shown.replace(QChar('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font.qfont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A view not laid out yet gives a zero or negative width after the insets are taken off;
        // one point is the least a line gets.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

// Labels and hairlines are placed by constraints, so their autoresizing masks must not add
// constraints of their own.
std::shared_ptr<ui::Label> rowLabel(const std::string& text, const std::string& identifier) {
    auto label = std::make_shared<ui::Label>(text);
    label->setFont(ui::Font::system(15));
    label->setAccessibilityIdentifier(identifier);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    return label;
}

std::shared_ptr<ui::View> hairline() {
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(ui::Color::systemGray4());
    line->setTranslatesAutoresizingMaskIntoConstraints(false);
    return line;
}

}  // namespace

void MailBodyView::setText(const std::string& text) {
    text_ = QString::fromStdString(text);
    // The caret counts UTF-16 units of the QString, not bytes of the std::string, and stays within
    // 0 and the text's size. It keeps its place when the text changes if it can: a caret at 10
    // goes to 4 in a text of four units.
    caret_ = std::clamp(caret_, 0, static_cast<int>(text_.size()));
    setNeedsDisplay();
}

void MailBodyView::setCaret(int index) {
    caret_ = std::clamp(index, 0, static_cast<int>(text_.size()));
    setNeedsDisplay();
}

// The one place where edits happen; expects 0 <= from <= to <= size. The caret ends behind the
// replacement: in "abcd", replacing 1 to 3 with "X" gives "aXd" and caret 2. An empty replacement
// deletes and leaves the caret at from.
void MailBodyView::replace(int from, int to, const QString& replacement) {
    text_.replace(from, to - from, replacement);
    caret_ = from + static_cast<int>(replacement.size());
    setNeedsDisplay();
}

void MailBodyView::insertText(const std::string& text) {
    // An empty range at the caret replaces nothing, so this purely inserts: "xy" at caret 1 of
    // "ab" gives "axyb" and caret 3.
    replace(caret_, caret_, QString::fromStdString(text));
}

int MailBodyView::indexAt(ui::Point point) const {
    QTextLayout layout;
    layOut(layout, text_, font_, bounds().width - 2 * kInset);
    const double y = point.y - kInset;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (y < line.y() + line.height() || i == layout.lineCount() - 1) return line.xToCursor(point.x - kInset);
    }
    return static_cast<int>(text_.size());
}

void MailBodyView::touchesBegan(const ui::Touch&) {}

void MailBodyView::touchesEnded(const ui::Touch& touch) {
    // Focus comes with the tap, and draw shows the caret only while the view has focus. A null
    // source view means that the point is in window coordinates.
    becomeFirstResponder();
    setCaret(indexAt(convertPointFrom(touch.locationInWindow, nullptr)));
}

bool MailBodyView::keyPressed(const ui::KeyPress& key) {
    using Key = ui::KeyPress::Key;
    QTextLayout layout;
    // Laid out from the text before the edit, because the cursor steps below are looked up in it.
    // They move by whole characters, so an emoji made of two UTF-16 units is passed or deleted in
    // one press.
    layOut(layout, text_, font_, bounds().width - 2 * kInset);
    switch (key.key) {
        case Key::returnKey:
            insertText("\n");
            return true;
        case Key::backspace:
            // At the start of the text nothing is deleted, yet the key still counts as handled;
            // the same holds for forward delete at the end.
            if (caret_ > 0) replace(layout.previousCursorPosition(caret_), caret_, {});
            return true;
        case Key::deleteForward:
            if (caret_ < text_.size()) replace(caret_, layout.nextCursorPosition(caret_), {});
            return true;
        case Key::left:
            setCaret(layout.previousCursorPosition(caret_));
            return true;
        case Key::right:
            setCaret(layout.nextCursorPosition(caret_));
            return true;
        case Key::home:
            // Home and End go to the ends of the whole text, not of the current line.
            setCaret(0);
            return true;
        case Key::end:
            setCaret(static_cast<int>(text_.size()));
            return true;
        case Key::paste:
            if (auto pasted = services::Pasteboard::general().string()) insertText(*pasted);
            return true;
        default:
            // Ordinary typing arrives here as text. A key that carries none is reported as
            // unhandled, so others may act on it.
            if (!key.text.empty()) {
                insertText(key.text);
                return true;
            }
            return false;
    }
}

void MailBodyView::draw(QPainter& painter) const {
    QTextLayout layout;
    layOut(layout, text_, font_, bounds().width - 2 * kInset);
    painter.save();
    // Text that is longer than the view is cut off at its edges and does not run over the card.
    painter.setClipRect(QRectF(0, 0, bounds().width, bounds().height));
    painter.setPen(ui::Color::label().resolved());
    layout.draw(&painter, QPointF(kInset, kInset));
    if (isFirstResponder()) {
        const QTextLine line = layout.lineForTextPosition(caret_);
        // Without a line for the caret, it is drawn at the top left inset with the font's line
        // height.
        const double x = line.isValid() ? line.cursorToX(caret_) : 0;
        const double y = line.isValid() ? line.y() : 0;
        const double h = line.isValid() ? line.height() : font_.lineHeight();
        // Centred on the cursor position: with a width of 2 it starts one point to the left.
        painter.fillRect(QRectF(kInset + x - kCaretWidth / 2, kInset + y, kCaretWidth, h),
                         effectiveTintColor().resolved());
    }
    painter.restore();
}

MailComposeVC::MailComposeVC(services::MailComposer::Message message) : message_(std::move(message)) {
    // This style keeps the presenting screen visible behind the dimmed root view. It has to be set
    // before the presentation, hence in the constructor.
    modalPresentationStyle = ui::ModalPresentationStyle::overFullScreen;
}

// Before loadView there is no editor, so the message's own body stands in; afterwards the edited
// text counts.
std::string MailComposeVC::bodyText() const { return body_ ? body_->text() : message_.body; }

void MailComposeVC::loadView() {
    auto root = std::make_shared<ui::View>();
    root->setBackgroundColor(ui::Color::black().withAlphaComponent(0.3));
    setView(root);

    auto card = std::make_shared<ui::View>();
    card->setBackgroundColor(ui::Color::systemBackground());
    card->setCornerRadius(14);
    card->setClipsToBounds(true);
    card->setAccessibilityIdentifier("mailComposeCard");
    card->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(card);

    cancelButton_ = std::make_shared<ui::Button>();
    cancelButton_->setTitle("Cancel");
    cancelButton_->setTitleFont(ui::Font::system(17));
    cancelButton_->setAccessibilityIdentifier("mailCancelButton");
    // Captures this rather than a shared_ptr: the controller owns the button and the button owns
    // the action, so a strong capture would be a cycle that keeps all of them alive.
    cancelButton_->addAction(ui::ControlEvent::touchUpInside, [this] { cancelButtonAction(); });
    sendButton_ = std::make_shared<ui::Button>();
    sendButton_->setTitle("Send");
    sendButton_->setTitleFont(ui::Font::system(17, ui::Font::semibold));
    sendButton_->setAccessibilityIdentifier("mailSendButton");
    sendButton_->addAction(ui::ControlEvent::touchUpInside, [this] { sendButtonAction(); });
    auto heading = rowLabel("New Message", "mailHeading");
    heading->setFont(ui::Font::system(17, ui::Font::semibold));
    std::string recipients;
    // Puts a separator before every recipient but the first: "a" and "b" give "a, b".
    for (const auto& to : message_.to) recipients += (recipients.empty() ? "" : ", ") + to;
    auto toLabel = rowLabel("To: " + recipients, "mailToLabel");
    auto subjectLabel = rowLabel("Subject: " + message_.subject, "mailSubjectLabel");
    body_ = std::make_shared<MailBodyView>();
    body_->setText(message_.body);
    // Typing starts in front of the prefilled text.
    body_->setCaret(0);
    body_->setAccessibilityIdentifier("mailBodyView");
    body_->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto firstLine = hairline(), secondLine = hairline(), thirdLine = hairline();
    // All the views join the card before any constraint is activated, since constraints between
    // views need a common ancestor.
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>{cancelButton_, sendButton_, heading, firstLine, toLabel,
                                                                secondLine, subjectLabel, thirdLine, body_}) {
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        card->addSubview(v);
    }

    auto guide = safeAreaGuide();
    std::vector<std::shared_ptr<ui::Constraint>> constraints = {
        card->topAnchor().equalTo(guide->topAnchor(), 12),
        card->bottomAnchor().equalTo(guide->bottomAnchor(), -12),
        card->leadingAnchor().equalTo(root->leadingAnchor(), 10),
        card->trailingAnchor().equalTo(root->trailingAnchor(), -10),
        cancelButton_->topAnchor().equalTo(card->topAnchor(), 6),
        cancelButton_->leadingAnchor().equalTo(card->leadingAnchor(), 16),
        cancelButton_->heightAnchor().equalTo(44),
        sendButton_->centerYAnchor().equalTo(cancelButton_->centerYAnchor()),
        sendButton_->trailingAnchor().equalTo(card->trailingAnchor(), -16),
        sendButton_->heightAnchor().equalTo(44),
        heading->centerYAnchor().equalTo(cancelButton_->centerYAnchor()),
        heading->centerXAnchor().equalTo(card->centerXAnchor()),
    };
    // Rows under the bar, each a hairline and a line of text.
    std::shared_ptr<ui::View> above = cancelButton_;
    // Chains the rows downwards, with above as the view that the next hairline hangs from. The
    // button ends at 6 + 44 = 50, so the first hairline is at 56 and its label at 56 + 0.5 + 12 =
    // 68.5 from the card's top. Later hairlines keep 12 from the label above.
    for (const auto& [line, label] : {std::pair{firstLine, toLabel}, std::pair{secondLine, subjectLabel}}) {
        constraints.push_back(line->topAnchor().equalTo(above->bottomAnchor(), above == cancelButton_ ? 6 : 12));
        constraints.push_back(line->leadingAnchor().equalTo(card->leadingAnchor(), 16));
        constraints.push_back(line->trailingAnchor().equalTo(card->trailingAnchor()));
        constraints.push_back(line->heightAnchor().equalTo(0.5));
        constraints.push_back(label->topAnchor().equalTo(line->bottomAnchor(), 12));
        constraints.push_back(label->leadingAnchor().equalTo(card->leadingAnchor(), 16));
        constraints.push_back(label->trailingAnchor().equalTo(card->trailingAnchor(), -16));
        above = label;
    }
    // The body is pinned at both top and bottom, so it takes all the height that the rows leave.
    constraints.insert(constraints.end(), {
        thirdLine->topAnchor().equalTo(subjectLabel->bottomAnchor(), 12),
        thirdLine->leadingAnchor().equalTo(card->leadingAnchor(), 16),
        thirdLine->trailingAnchor().equalTo(card->trailingAnchor()),
        thirdLine->heightAnchor().equalTo(0.5),
        body_->topAnchor().equalTo(thirdLine->bottomAnchor(), 4),
        body_->leadingAnchor().equalTo(card->leadingAnchor(), 4),
        body_->trailingAnchor().equalTo(card->trailingAnchor(), -4),
        body_->bottomAnchor().equalTo(card->bottomAnchor(), -4),
    });
    ui::Constraint::activate(constraints);
}

void MailComposeVC::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // The user's words go above the device details, where the body leaves room.
    if (body_) body_->becomeFirstResponder();
}

// Escape acts as Cancel. During a send it does nothing but is still consumed, so it does not reach
// another handler.
bool MailComposeVC::handleKey(const ui::KeyPress& key) {
    if (key.key != ui::KeyPress::Key::escape) return false;
    cancelButtonAction();
    return true;
}

// The flag is needed besides the disabled buttons because Escape calls cancelButtonAction
// directly. The buttons are null until loadView has run.
void MailComposeVC::setSending(bool sending) {
    sending_ = sending;
    if (sendButton_) sendButton_->setEnabled(!sending);
    if (cancelButton_) cancelButton_->setEnabled(!sending);
}

void MailComposeVC::sendButtonAction() {
    if (sending_) return;
    setSending(true);
    // Works on a copy, so message_ keeps its original body and edits made during the send do not
    // change what goes out. After a failure, the next attempt picks up the text as it is then.
    services::MailComposer::Message message = message_;
    message.body = bodyText();
    auto weak = std::weak_ptr<MailComposeVC>(std::static_pointer_cast<MailComposeVC>(shared_from_this()));
    // The weak reference lets the screen go away during a send; the result is then dropped and the
    // delegate hears nothing.
    services::MailComposer::shared().send(std::move(message), [weak](const services::MailComposer::Result& result) {
        auto self = weak.lock();
        if (!self) return;
        // Comes before the outcome is looked at, so that after a failure both buttons work again
        // and the typed text is still there for another try.
        self->setSending(false);
        if (result.sent) {
            self->finish(MailComposeResult::sent);
            return;
        }
        core::Console::print("❌ Mail send error: " + result.description);
        auto alert = ui::AlertController::make("Cannot Send Mail", result.description, ui::AlertController::Style::alert);
        alert->addAction(ui::AlertAction::make("OK", ui::AlertAction::Style::cancel));
        self->presentViewController(alert, true);
    });
}

void MailComposeVC::cancelButtonAction() {
    if (!sending_) finish(MailComposeResult::cancelled);
}

// Only reports the result; it does not dismiss the screen itself, and without a delegate nothing
// happens.
void MailComposeVC::finish(MailComposeResult result) {
    if (mailComposeDelegate) mailComposeDelegate->mailComposeControllerDidFinish(*this, result);
}
