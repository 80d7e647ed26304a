// Emoji drawn from the colour emoji face wherever text is drawn: a character followed by
// U+FE0F, and those whose default presentation is emoji, even where Inter has a text glyph.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/graphics/TextLayout.h"
#include "platform/ui/testing/Driver.h"

using namespace ui;

namespace {
// Pixels of a clear hue (not white, grey or black) inside a rectangle of window points, at ratio 2.
int colouredPixels(const QImage& image, Rect r) {
    int n = 0;
    // Both edges are doubled to turn points into pixels: a frame of (20, 100, 300, 44) scans x
    // from 40 to 639 and y from 200 to 287.
    for (int y = static_cast<int>(r.y * 2); y < static_cast<int>(r.maxY() * 2); ++y) {
        for (int x = static_cast<int>(r.x * 2); x < static_cast<int>(r.maxX() * 2); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison adds 1 or 0. Equal channels give a spread of 0, so grey edge pixels
            // of smoothed black text do not count, while pure red gives 255 and does.
            n += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 90;
        }
    }
    return n;
}
}  // namespace

// A run is written as start, length and whether it is emoji, counted in UTF-16 units as QString
// does. The warning sign and its U+FE0F make one run of 2, and each pizza or sushi character takes
// 2 units, so the pair forms a run of 4 starting after the 5 units of "Food ".
TEST(EmojiPresentation, TextIsCutIntoRunsByThePresentationOfEachCharacter) {
    struct Case {
        const char* name;
        QString text;
        std::vector<TextRun> runs;
    };
    // Neighbouring characters of the same kind share one run, and the runs cover the text without
    // gaps. Empty text gives no runs at all, not one of length zero.
    const Case cases[] = {
        {"plain text", QString::fromUtf8("Partial success"), {{0, 15, false}}},
        {"a warning sign with U+FE0F", QString::fromUtf8("⚠️ Partial"), {{0, 2, true}, {2, 8, false}}},
        {"a warning sign alone is text", QString::fromUtf8("⚠ Partial"), {{0, 9, false}}},
        {"emoji by default, a glyph Inter has", QString::fromUtf8("a⬜b"), {{0, 1, false}, {1, 1, true}, {2, 1, false}}},
        {"U+FE0E asks for text", QString::fromUtf8("⬜︎"), {{0, 2, false}}},
        {"a skin-tone sequence on a text-default base", QString::fromUtf8("☝🏽!"), {{0, 3, true}, {3, 1, false}}},
        {"a keycap", QString::fromUtf8("1️⃣"), {{0, 3, true}}},
        {"surrogate pairs", QString::fromUtf8("Food 🍕🍣 & Drinks"), {{0, 5, false}, {5, 4, true}, {9, 9, false}}},
        {"letters beyond Latin", QString::fromUtf8("é日本"), {{0, 3, false}}},
        {"nothing", QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextLayout::runs(c.text), c.runs);
    }
}

TEST(EmojiPresentation, LabelsButtonsAndFieldsDrawEmojiInColour) {
    struct Case {
        const char* text;
        bool coloured;
    };
    const Case cases[] = {
        {"⚠️ Partial success", true},
        {"⚠ Partial success", false},
        {"❤️ Saved", true},
        {"Download failed", false},
    };
    // Each maker returns its control as a plain View, so one loop can put every text through every
    // kind of control.
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<View>(const char*)>>> makers = {
        {"label", [](const char* text) { return std::make_shared<Label>(text); }},
        {"button",
         [](const char* text) {
             auto button = std::make_shared<Button>(Button::Type::custom);
             button->setTitle(text);
             // The pixel count cannot tell a tinted title from an emoji, so the title needs a
             // colour without a clear hue for the uncoloured cases to reach 0.
             button->setTitleColor(Color::label());
             return button;
         }},
        {"text field",
         [](const char* text) {
             auto field = std::make_shared<TextField>();
             field->setText(text);
             return field;
         }},
    };
    for (const auto& [kind, make] : makers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind) + ": " + c.text);
            // A new driver for each case keeps the views of earlier cases out of the picture.
            ui::testing::Driver driver;
            auto view = make(c.text);
            view->setFrame({20, 100, 300, 44});
            driver.root().addSubview(view);
            // The view sits directly in the root, so its frame can serve as the window rectangle
            // to scan.
            const int coloured = colouredPixels(driver.render(), view->frame());
            if (c.coloured) {
                // Only a lower bound, since the exact count depends on the emoji's shape and the
                // smoothing of its edges.
                EXPECT_GT(coloured, 60);
            } else {
                // Text without emoji must come out exactly 0; a single hued pixel fails the case.
                EXPECT_EQ(coloured, 0);
            }
        }
    }
    ui::testing::Driver driver;
    auto label = std::make_shared<Label>("⚠️ Partial success");
    label->setFrame({20, 100, 300, 44});
    driver.root().addSubview(label);
    // Nothing is compared here; the picture is only saved.
    driver.savePng("emoji-partial-success");
}
