#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/services/MailComposer.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/view/View.h"

class MailComposeVC;

enum class MailComposeResult : std::uint8_t { cancelled, sent };

// Told when the compose sheet is done; the sheet does not dismiss itself.
class MailComposeDelegate {
public:
    virtual ~MailComposeDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposeVC& controller, MailComposeResult result) = 0;
};

// Editable text of several lines with a caret: taps place it, typing and pasting insert at it,
// Return starts a new line. Wraps to its width.
class MailBodyView : public ui::View {
public:
    static constexpr double kInset = 12;

    std::string text() const { return text_.toStdString(); }
    void setText(const std::string& text);
    // The caret in UTF-16 units of the text.
    int caret() const { return caret_; }
    void setCaret(int index);

    bool canBecomeFirstResponder() const override { return true; }
    void didBecomeFirstResponder() override { setNeedsDisplay(); }
    void didResignFirstResponder() override { setNeedsDisplay(); }
    void touchesBegan(const ui::Touch& touch) override;
    void touchesEnded(const ui::Touch& touch) override;
    bool keyPressed(const ui::KeyPress& key) override;
    void insertText(const std::string& text) override;
    void draw(QPainter& painter) const override;

private:
    void replace(int from, int to, const QString& replacement);
    int indexAt(ui::Point point) const;

    QString text_;
    int caret_ = 0;
    ui::Font font_ = ui::Font::system(16);
};

// Our own compose sheet: a card over the screen with the recipient, the subject, an editable
// body, Cancel and Send. Send hands the message to services::MailComposer; a failure stays on
// the sheet with an alert, so the user's text is not lost. Main thread only.
class MailComposeVC : public ui::ViewController {
public:
    explicit MailComposeVC(services::MailComposer::Message message);

    // Must outlive the sheet.
    MailComposeDelegate* mailComposeDelegate = nullptr;

    const services::MailComposer::Message& message() const { return message_; }
    // The body as edited so far.
    std::string bodyText() const;
    std::shared_ptr<MailBodyView> bodyView() const { return body_; }

    void loadView() override;
    void viewDidAppear(bool animated) override;
    bool handleKey(const ui::KeyPress& key) override;

    void sendButtonAction();
    void cancelButtonAction();

private:
    void finish(MailComposeResult result);
    void setSending(bool sending);

    services::MailComposer::Message message_;
    std::shared_ptr<MailBodyView> body_;
    std::shared_ptr<ui::Button> sendButton_, cancelButton_;
    bool sending_ = false;
};
