#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QList>
#include <QStaticText>
#include <QString>
#include <QTextLayout>
#include <string>
#include <vector>

#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Geometry.h"

class QPainter;

namespace ui {

enum class TextAlignment { natural, left, center, right };

// A stretch of text drawn from one face (in UTF-16 units of the text).
struct TextRun {
    int start = 0, length = 0;
    bool emoji = false;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Measures and draws a block of text the same way, so a label is drawn in the size it asked for.
class TextLayout {
public:
    // The size of the text wrapped at `widthLimit` (no limit when negative), with at most
    // `maxLines` lines (0: any number), rounded up to whole points.
    static Size measure(const QString& text, const Font& font, double widthLimit, int maxLines);
    // Draws the text into `rect`, vertically centred; the last shown line is cut with an
    // ellipsis when the lines run out.
    static void draw(QPainter& painter, const QString& text, const Font& font, Rect rect, TextAlignment alignment,
                     int maxLines);

    struct PlacedLine {
        QString text;
        Point topLeft;
    };
    // The lines draw() shows, each with where its top-left corner goes.
    static std::vector<PlacedLine> place(const QString& text, const Font& font, Rect rect, TextAlignment alignment,
                                         int maxLines);

    // The text cut into runs of plain text and of emoji. A character followed by U+FE0F, or one
    // whose default presentation is emoji, is drawn from the colour emoji face: Inter has some
    // of them (⚠, ✔) as black text glyphs, and the face that has a character wins otherwise.
    static std::vector<TextRun> runs(const QString& text);
    // The emoji runs as formats for a QTextLayout of the text in the font.
    static QList<QTextLayout::FormatRange> emojiFormats(const QString& text, const Font& font);
    // The width of one line of text, and the line drawn with its baseline starting at a point.
    static double advance(const QString& text, const Font& font);
    static void drawLine(QPainter& painter, QPointF baseline, const QString& text, const Font& font);

private:
    static Size measureLines(const QString& text, const Font& font, double widthLimit, int maxLines);
    static std::vector<PlacedLine> placeLines(const QString& text, const Font& font, Rect rect, TextAlignment alignment,
                                              int maxLines);
    static QString elided(const QString& text, const Font& font, double width);
};

// The lines of one label kept ready to draw; laid out again only when what shapes them changes.
// Drawn without scaling or rotation, the lines are kept as pixels in the pen's colour and copied.
class TextBlock {
public:
    // Draws in the painter's pen colour.
    void draw(QPainter& painter, const QString& text, const Font& font, Rect rect, TextAlignment alignment, int maxLines);

private:
    void drawLines(QPainter& painter, QPointF origin) const;
    QFont faceOf(bool emoji) const { return emoji ? font_.emojiQFont() : font_.qfont(); }
    // Renders the lines into `pixels_` at `dpr` in `color`.
    void prepare(const QColor& color, double dpr);

    QString text_;
    Font font_;
    Rect rect_{0, 0, -1, -1};
    TextAlignment alignment_ = TextAlignment::natural;
    int maxLines_ = -1;
    // Each run of each line, prepared in its face, at its offset from the block's origin.
    struct Piece {
        QPointF offset;
        QStaticText text;
        bool emoji;
    };
    std::vector<Piece> pieces_;
    // The lines' pixels, with their top-left corner at `pixelsOffset_` device pixels from the
    // block's origin; valid for the layout above and the colour and ratio below.
    QImage pixels_;
    QPoint pixelsOffset_;
    QColor pixelsColor_;
    double pixelsDpr_ = 0;
};

}  // namespace ui
