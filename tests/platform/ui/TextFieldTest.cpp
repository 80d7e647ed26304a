// Editing a text field through the window's own keyboard and input-method handling.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <functional>
#include <string>

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/Driver.h"

using namespace ui;

namespace {
struct ReturnCounter : TextFieldDelegate {
    int asked = 0;
    bool answer = true;
    bool textFieldShouldReturn(TextField&) override {
        ++asked;
        return answer;
    }
};

struct Fixture {
    ui::testing::Driver driver;
    std::shared_ptr<TextField> field = std::make_shared<TextField>();
    std::shared_ptr<ReturnCounter> delegate = std::make_shared<ReturnCounter>();
    int changes = 0, primary = 0;

    Fixture() {
        field->setFrame({20, 100, 350, 44});
        field->setBorderStyle(TextField::BorderStyle::roundedRect);
        field->setPlaceholder("Paste the post link");
        field->setAccessibilityIdentifier("linkField");
        field->delegate = delegate;
        field->addAction(ControlEvent::editingChanged, [this] { ++changes; });
        field->addAction(ControlEvent::primaryActionTriggered, [this] { ++primary; });
        driver.root().addSubview(field);
    }
};
// Pixels of the rendered window (device-pixel ratio 2) inside a rectangle of window points
// that pass a test.
int countPixels(const QImage& image, Rect r, const std::function<bool(QColor)>& test) {
    int n = 0;
    for (int y = static_cast<int>(r.y * 2); y < static_cast<int>(r.maxY() * 2); ++y) {
        for (int x = static_cast<int>(r.x * 2); x < static_cast<int>(r.maxX() * 2); ++x) n += test(image.pixelColor(x, y));
    }
    return n;
}
// The caret and the selection are drawn in the tint colour (systemBlue), the selection at a quarter.
bool caretBlue(QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 160; }
bool selectionBlue(QColor c) { return c.blue() > 230 && c.red() > 150 && c.red() < 225 && c.green() > 190 && c.green() < 240; }

constexpr const char* kLongLink =
    "https://www.facebook.com/share/p/1AbCdEfGhIjKlMnOpQrStUvWxYz0123456789/?mibextid=wwXIfr&ref=share";
}  // namespace

TEST(TextField, TapTypeDeleteAndPaste) {
    Fixture f;
    f.driver.type("ignored");  // nobody is editing yet
    EXPECT_EQ(f.field->text(), "");
    f.driver.tap("linkField");
    ASSERT_TRUE(f.field->isFirstResponder());
    f.driver.type("https://ex");
    f.driver.type("ample.com/p/1");
    EXPECT_EQ(f.field->text(), "https://example.com/p/1");
    f.driver.key(KeyPress::Key::backspace);
    f.driver.key(KeyPress::Key::backspace);
    EXPECT_EQ(f.field->text(), "https://example.com/p");
    // A caret moved left inserts in the middle; an emoji is deleted whole.
    f.driver.key(KeyPress::Key::home);
    f.driver.type("👍🏽");
    EXPECT_EQ(f.field->text(), "👍🏽https://example.com/p");
    f.driver.key(KeyPress::Key::backspace);
    EXPECT_EQ(f.field->text(), "https://example.com/p");
    // Select all and paste replaces everything; a pasted line break is dropped.
    f.driver.key(KeyPress::Key::selectAll);
    f.driver.paste("https://other.example/x\n");
    EXPECT_EQ(f.field->text(), "https://other.example/x");
    EXPECT_EQ(f.field->selectionStart(), f.field->selectionEnd());
    EXPECT_EQ(f.changes, 7);
    EXPECT_EQ(f.driver.findText("https://other.example/x"), f.field);
}

// Backspace, forward delete and the arrows step over whole user-perceived characters, also
// where two of them stand side by side.
TEST(TextField, EditingStepsOverWholeCharacters) {
    struct Case {
        const char* name;
        std::string character;
    };
    const Case cases[] = {
        {"a flag", "\U0001F1F9\U0001F1F7"},
        {"a family joined with zero-width joiners", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {"a thumb with a skin tone", "\U0001F44D\U0001F3FD"},
        {"a combining accent", "e\u0301"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.driver.tap("linkField");
        f.driver.type("a" + c.character + c.character + "b");
        const int whole = static_cast<int>(QString::fromStdString(c.character).size());
        const int end = 2 + 2 * whole;
        f.driver.key(KeyPress::Key::left);
        f.driver.key(KeyPress::Key::left);
        EXPECT_EQ(f.field->selectionStart(), end - 1 - whole);
        f.driver.key(KeyPress::Key::right);
        EXPECT_EQ(f.field->selectionStart(), end - 1);
        f.driver.key(KeyPress::Key::backspace);
        EXPECT_EQ(f.field->text(), "a" + c.character + "b");
        f.driver.key(KeyPress::Key::home);
        f.driver.key(KeyPress::Key::right);
        f.driver.key(KeyPress::Key::deleteForward);
        EXPECT_EQ(f.field->text(), "ab");
    }
}

TEST(TextField, ReturnAsksTheDelegateAndSendsThePrimaryAction) {
    Fixture f;
    f.driver.tap(*f.field);
    f.driver.type("abc");
    f.driver.key(KeyPress::Key::returnKey);
    EXPECT_EQ(f.delegate->asked, 1);
    EXPECT_EQ(f.primary, 1);
    EXPECT_EQ(f.field->text(), "abc");
    // Resigning ends editing; typing goes nowhere afterwards.
    f.field->resignFirstResponder();
    f.driver.type("d");
    EXPECT_EQ(f.field->text(), "abc");
    f.driver.key(KeyPress::Key::returnKey);
    EXPECT_EQ(f.delegate->asked, 1);
}

TEST(TextField, ButtonsReactToTouchUpInsideOnly) {
    ui::testing::Driver driver;
    auto button = std::make_shared<Button>();
    button->setTitle("Find");
    button->setFrame({100, 300, 190, 50});
    int taps = 0;
    button->addAction(ControlEvent::touchUpInside, [&] { ++taps; });
    driver.root().addSubview(button);
    driver.tap(*button);
    EXPECT_EQ(taps, 1);
    // Dragged far away before lifting: no tap, and the pressed look is gone.
    driver.drag({195, 325}, {195, 700}, 0.3);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(button->isHighlighted());
    // A long press still counts; a disabled or covered button does not.
    driver.press(*button, 1.0);
    EXPECT_EQ(taps, 2);
    button->setEnabled(false);
    driver.tap(*button);
    EXPECT_EQ(taps, 2);
    button->setEnabled(true);
    auto cover = std::make_shared<View>(Rect{0, 0, 390, 844});
    driver.root().addSubview(cover);
    driver.tap(*button);
    EXPECT_EQ(taps, 2);
}

TEST(TextField, LongTextScrollsSoThatTheCaretStaysInSight) {
    Fixture f;
    f.driver.tap(*f.field);
    f.driver.paste(kLongLink);
    const int n = static_cast<int>(f.field->text().size());
    const Rect field = f.field->frame();
    auto caretInside = [&] {
        const Rect caret = f.field->caretRect();
        return caret.x >= 0 && caret.maxX() <= field.width;
    };
    // The end of the link and the caret are in sight, and the caret is drawn.
    EXPECT_EQ(f.field->selectionEnd(), n);
    EXPECT_TRUE(caretInside());
    f.driver.savePng("text-field-long-end");
    EXPECT_GT(countPixels(f.driver.render(), field, caretBlue), 20) << "the caret is drawn";
    // The text cut off by scrolling leaves no sliver of a glyph in the border's inset.
    const Rect leftInset{field.x + 1, field.y + 1, 7, field.height - 2};
    const Rect rightInset{field.maxX() - 8, field.y + 1, 7, field.height - 2};
    auto dark = [](QColor c) { return c.lightness() < 140; };
    EXPECT_EQ(countPixels(f.driver.render(), leftInset, dark), 0);

    // Home scrolls back to the start; End to the end again.
    f.driver.key(KeyPress::Key::home);
    EXPECT_EQ(f.field->selectionEnd(), 0);
    EXPECT_DOUBLE_EQ(f.field->caretRect().midX(), 8) << "at the start of the text rectangle";
    EXPECT_EQ(countPixels(f.driver.render(), rightInset, dark), 0);
    f.driver.key(KeyPress::Key::end);
    EXPECT_EQ(f.field->selectionEnd(), n);
    EXPECT_TRUE(caretInside());

    // Moving the caret inside what is shown moves the caret, not the text.
    const double atEnd = f.field->caretRect().midX();
    f.driver.key(KeyPress::Key::left);
    EXPECT_LT(f.field->caretRect().midX(), atEnd - 3);

    // Typing at the end keeps the caret in sight too.
    f.driver.key(KeyPress::Key::end);
    f.driver.type("&more=1");
    EXPECT_TRUE(caretInside());
    EXPECT_TRUE(f.field->text().ends_with("&more=1"));
}

TEST(TextField, ShiftWithArrowsHomeAndEndSelectAndTheSelectionIsDrawn) {
    Fixture f;
    f.driver.tap(*f.field);
    f.driver.paste(kLongLink);
    const int n = static_cast<int>(f.field->text().size());
    struct Step {
        KeyPress::Key key;
        bool shift;
        int start, end;
    };
    const Step steps[] = {
        {KeyPress::Key::left, true, n - 1, n},  {KeyPress::Key::left, true, n - 2, n},
        {KeyPress::Key::right, true, n - 1, n}, {KeyPress::Key::left, false, n - 1, n - 1},
        {KeyPress::Key::home, true, 0, n - 1},  {KeyPress::Key::right, false, n - 1, n - 1},
        {KeyPress::Key::home, false, 0, 0},     {KeyPress::Key::end, true, 0, n},
    };
    for (const auto& step : steps) {
        f.driver.key(step.key, step.shift);
        EXPECT_EQ(f.field->selectionStart(), step.start);
        EXPECT_EQ(f.field->selectionEnd(), step.end);
    }
    // Everything selected: the caret end is in sight and the visible text is highlighted.
    EXPECT_LE(f.field->caretRect().maxX(), f.field->bounds().width);
    f.driver.savePng("text-field-selection");
    const Rect field = f.field->frame();
    EXPECT_GT(countPixels(f.driver.render(), field, selectionBlue), 1000);
    f.driver.key(KeyPress::Key::right);
    EXPECT_EQ(countPixels(f.driver.render(), field, selectionBlue), 0);
}

TEST(TextField, AClickPutsTheCaretAtTheClickedCharacter) {
    Fixture f;
    f.driver.tap(*f.field);
    f.driver.paste(kLongLink);
    const Rect field = f.field->frame();
    // In the scrolled text: the caret goes to the gap nearest the click, far from the start.
    for (double x : {40.0, 175.0, 320.0}) {
        SCOPED_TRACE(x);
        f.driver.tapAt({field.x + x, field.midY()});
        const Rect caret = f.field->caretRect();
        EXPECT_NEAR(caret.midX(), x, 6);
        EXPECT_GT(f.field->selectionEnd(), 10);
        EXPECT_EQ(f.field->selectionStart(), f.field->selectionEnd());
        EXPECT_TRUE(caret.x >= 0 && caret.maxX() <= field.width);
    }
    // Typing goes in where the click put the caret.
    f.driver.key(KeyPress::Key::home);
    f.driver.tapAt({field.x + 8 + 1, field.midY()});
    EXPECT_EQ(f.field->selectionEnd(), 0);
    f.driver.type(">");
    EXPECT_EQ(f.field->text(), std::string(">") + kLongLink);
}

TEST(TextField, KeysTypeEveryCharacterButControlCharacters) {
    struct Case {
        const char* name;
        std::string keys;
        std::string typed;
    };
    const Case cases[] = {
        {"letters and signs", "Food & Drinks", "Food & Drinks"},
        {"emoji outside the first plane (surrogate pairs)", "🍕🍣", "🍕🍣"},
        {"accents, CJK and an emoji in the first plane", "é日本⚠", "é日本⚠"},
        {"control characters", "\t\x7f\x1b", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.driver.tap(*f.field);
        f.driver.typeKeys(c.keys);
        EXPECT_EQ(f.field->text(), c.typed);
    }
}
