#pragma once

#include <QString>
#include <memory>
#include <string>

#include "platform/ui/controls/Control.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/TextLayout.h"

namespace ui {

class TextField;

// Asked by a text field at the moments of editing; every answer defaults to yes.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldReturn(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
};

enum class Autocapitalization { none, words, sentences, allCharacters };

// One line of editable text with a caret and a selection. Becomes first responder on a tap,
// which puts the caret at the tapped character; takes typed and pasted text; Return asks the
// delegate and sends primaryActionTriggered. Text wider than the field scrolls sideways so
// that the caret stays in sight.
class TextField : public Control {
public:
    enum class BorderStyle { none, roundedRect };

    TextField();

    std::string text() const { return text_.toStdString(); }
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    Font font() const { return font_; }
    void setFont(Font font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    BorderStyle borderStyle() const { return border_; }
    void setBorderStyle(BorderStyle style);
    Autocapitalization autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(Autocapitalization type) { autocapitalization_ = type; }
    std::weak_ptr<TextFieldDelegate> delegate;

    // The selection in characters (UTF-16 units) of the text; start == end is a caret.
    int selectionStart() const { return std::min(anchor_, caret_); }
    int selectionEnd() const { return std::max(anchor_, caret_); }
    void setSelection(int start, int end);
    bool isEditing() const { return isFirstResponder(); }

    // Replaces the selection with text, as typing does.
    void insertText(const std::string& text) override;
    void deleteBackward();
    void paste();
    // The text an input method is composing, shown underlined at the caret until committed.
    void setMarkedText(const std::string& text);

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    bool keyPressed(const KeyPress& key) override;
    void touchesBegan(const Touch& touch) override;
    void layoutSubviews() override;
    Size intrinsicContentSize() const override;
    void draw(QPainter& painter) const override;
    const PropertyTable& properties() const override;
    // Where the caret is drawn, in the field's coordinates.
    Rect caretRect() const;

protected:
    bool tapIsPrimaryAction() const override { return false; }

private:
    // The text as shown, the marked text in place at the caret, laid out on one line.
    struct Shaped {
        QString shown;
        int markedAt = 0;
        int markedLength = 0;
        std::unique_ptr<QTextLayout> layout;
    };
    const Shaped& shaped() const;
    int shownIndex(int index) const;
    Rect textRect() const;
    double textWidth() const;
    double textOrigin() const;
    int indexAt(double x) const;
    double xOf(int index) const;
    // Scrolls as little as keeps the caret inside the text rectangle.
    void keepCaretInSight();
    // Keeps the caret in sight and repaints.
    void selectionChanged();
    void replaceSelection(const QString& replacement);
    int previousBoundary(int index) const;
    int nextBoundary(int index) const;
    void began();
    void ended();

    QString text_;
    QString marked_;
    std::string placeholder_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::label();
    TextAlignment alignment_ = TextAlignment::natural;
    BorderStyle border_ = BorderStyle::none;
    Autocapitalization autocapitalization_ = Autocapitalization::sentences;
    int caret_ = 0, anchor_ = 0;
    double scroll_ = 0;
    mutable Shaped shaped_;
    mutable Font shapedFont_;
    bool wasEditing_ = false;
};

}  // namespace ui
