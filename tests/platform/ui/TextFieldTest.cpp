// Editing a text field through the window's own keyboard and input-method handling.
#include <gtest/gtest.h>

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
