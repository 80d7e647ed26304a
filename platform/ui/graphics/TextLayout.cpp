/*
 * Wraps, measures, places and draws text that mixes a plain face with colour emoji. Text is cut at
 * grapheme clusters into plain and emoji runs, and wrapping, width sums and drawing all use those
 * runs, so a measured line matches the drawn one. TextLayout's measure and place put caches in
 * front of measureLines and placeLines. TextBlock builds on place: it keeps one label's runs as
 * static texts and, for unscaled painting, renders them once into an image that later frames copy.
 * Layout changes discard that image, while a new colour or pixel ratio only renders it again.
 */
#include "platform/ui/graphics/TextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "platform/ui/graphics/Image.h"
#include "unicode/uchar.h"

namespace ui {
namespace {

// Positions count UTF-16 units of the whole text, not of the paragraph the line came from.
struct Line {
    int start = 0, length = 0;
    double width = 0;
};

// Breaks each paragraph at word boundaries to fit the width.
std::vector<Line> breakLines(const QString& text, const Font& font, double widthLimit) {
    std::vector<Line> lines;
    int paragraphStart = 0;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font.qfont());
        // Emoji get their own face here too, so lines break at the widths they are later drawn
        // with.
        layout.setFormats(TextLayout::emojiFormats(paragraph, font));
        QTextOption option;
        // A single word wider than the limit is broken inside rather than left to overflow.
        option.setWrapMode(widthLimit >= 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // With no limit the line gets a width no label reaches, which leaves one line per
            // paragraph.
            line.setLineWidth(widthLimit >= 0 ? widthLimit : 1e7);
            lines.push_back({paragraphStart + line.textStart(), line.textLength(), line.naturalTextWidth()});
            any = true;
        }
        layout.endLayout();
        // A paragraph yields at least one line, so a blank one between two newlines keeps its
        // height.
        if (!any) lines.push_back({paragraphStart, 0, 0});
        // The extra one skips the newline that split removed: in "ab\ncd" the second paragraph
        // starts at 3.
        paragraphStart += static_cast<int>(paragraph.size()) + 1;
    }
    return lines;
}

// Whether one grapheme cluster shows as an emoji: with U+FE0F, by its default presentation, or
// as a skin-tone modifier sequence; U+FE0E asks for text.
bool presentsAsEmoji(QStringView cluster) {
    // Decoding to code points joins surrogate pairs, which the property lookups need. The cluster
    // must not be empty, since its first point is read below; runs passes only stretches between
    // two successive boundaries.
    const QList<uint> points = cluster.toUcs4();
    if (points.contains(0xFE0Eu)) return false;
    if (points.contains(0xFE0Fu)) return true;
    const auto first = static_cast<UChar32>(points.front());
    if (u_hasBinaryProperty(first, UCHAR_EMOJI_PRESENTATION)) return true;
    // Catches bases that are text by default but turn into emoji with a skin tone, such as U+261D
    // followed by U+1F3FD.
    return points.size() > 1 && u_hasBinaryProperty(first, UCHAR_EMOJI_MODIFIER_BASE) &&
           u_hasBinaryProperty(static_cast<UChar32>(points[1]), UCHAR_EMOJI_MODIFIER);
}

// The smallest rectangle holding every pixel that is not fully transparent.
QRect inkedBounds(const QImage& image) {
    // The bounds start inside out, so right stays -1 when no pixel has ink and the result is a
    // null rectangle. Pixels are read as 32-bit values with alpha in the top byte, so the image
    // must be in such a format.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Buttons and alerts measure and place their titles on every frame: the answers for the texts
// seen last are kept. A key holds everything the answer depends on.
template <typename Key, typename Value>
class Recent {
public:
    // The pointer stays good until an add, which may clear the map or overwrite the entry.
    const Value* find(const Key& key) const {
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : &it->second;
    }
    const Value& add(Key key, Value value) {
        // Forgetting all at once keeps this simple; screens show far fewer texts than this.
        if (entries_.size() >= kLimit) entries_.clear();
        return entries_.insert_or_assign(std::move(key), std::move(value)).first->second;
    }

private:
    static constexpr std::size_t kLimit = 512;
    std::map<Key, Value> entries_;
};

using MeasureKey = std::tuple<QString, double, int, double, int>;
using PlaceKey = std::tuple<QString, double, int, double, double, int, int>;

}  // namespace

// Empty text takes no room at all, not even the height of one line.
Size TextLayout::measure(const QString& text, const Font& font, double widthLimit, int maxLines) {
    if (text.isEmpty()) return {0, 0};
    static Recent<MeasureKey, Size> recent;
    // Size and weight are all that a Font holds. A field added to it that affects layout must join
    // this key and the one in place, or labels would get answers meant for another font.
    MeasureKey key{text, font.pointSize(), font.fontWeight(), widthLimit, maxLines};
    if (const Size* known = recent.find(key)) return *known;
    return recent.add(std::move(key), measureLines(text, font, widthLimit, maxLines));
}

Size TextLayout::measureLines(const QString& text, const Font& font, double widthLimit, int maxLines) {
    auto lines = breakLines(text, font, widthLimit);
    // Lines beyond the maximum are dropped before the widest is sought, so hidden text does not
    // widen the label.
    if (maxLines > 0 && static_cast<int>(lines.size()) > maxLines) lines.resize(static_cast<std::size_t>(maxLines));
    double width = 0;
    for (const auto& l : lines) width = std::max(width, l.width);
    if (widthLimit >= 0) width = std::min(width, widthLimit);
    // Widths of 80.2 and 95.6 under a limit of 100 give 96; two lines of 20.6 give 42.
    return {std::ceil(width), std::ceil(font.lineHeight() * static_cast<double>(lines.size()))};
}

std::vector<TextLayout::PlacedLine> TextLayout::place(const QString& text, const Font& font, Rect rect,
                                                      TextAlignment alignment, int maxLines) {
    if (text.isEmpty()) return {};
    static Recent<PlaceKey, std::vector<PlacedLine>> recent;
    PlaceKey key{text, font.pointSize(), font.fontWeight(), rect.width, rect.height, static_cast<int>(alignment), maxLines};
    const std::vector<PlacedLine>* known = recent.find(key);
    // Laid out at the origin, with only the width and height in the key, so a label that moves
    // while scrolling still finds its entry.
    if (!known) known = &recent.add(std::move(key), placeLines(text, font, {0, 0, rect.width, rect.height}, alignment, maxLines));
    // Shifted in a copy, because the cached lines must stay relative to the origin.
    std::vector<PlacedLine> placed = *known;
    for (auto& line : placed) line.topLeft = {line.topLeft.x + rect.x, line.topLeft.y + rect.y};
    return placed;
}

std::vector<TextLayout::PlacedLine> TextLayout::placeLines(const QString& text, const Font& font, Rect rect,
                                                           TextAlignment alignment, int maxLines) {
    std::vector<PlacedLine> placed;
    const QFont qfont = font.qfont();
    const QFontMetricsF metrics(qfont);
    auto lines = breakLines(text, font, rect.width);
    const double lineHeight = font.lineHeight();
    int shown = static_cast<int>(lines.size());
    if (maxLines > 0) shown = std::min(shown, maxLines);
    // Lines that do not fit the height are not drawn.
    const int fitting = std::max(1, static_cast<int>(std::floor((rect.height + 0.5) / lineHeight)));
    shown = std::min(shown, fitting);
    const bool truncated = shown < static_cast<int>(lines.size());
    // Centres only the lines shown. When a single line is taller than the rectangle, this lies
    // above its top edge.
    const double top = rect.y + (rect.height - lineHeight * shown) / 2;
    for (int i = 0; i < shown; ++i) {
        const Line& line = lines[static_cast<std::size_t>(i)];
        QString part = text.mid(line.start, line.length);
        while (part.endsWith(QLatin1Char(' '))) part.chop(1);
        if (i == shown - 1 && truncated) {
            // The last line takes the whole remaining text instead of its wrapped part, so the cut
            // falls where the width ends and not at the previous word break. Newlines become
            // spaces to keep it on one line.
            part = elided(text.mid(line.start).replace(QLatin1Char('\n'), QLatin1Char(' ')), font, rect.width);
        } else if (advance(part, font) > rect.width + 0.5) {
            // Reached when a line measures over half a point too wide; smaller differences between
            // the wrapping and the run sums are let through.
            part = elided(part, font, rect.width);
        }
        // Measured after trimming and eliding, so spaces at a wrap do not push centred or
        // right-aligned lines aside.
        const double w = advance(part, font);
        // Natural and left alignment both keep this start.
        double x = rect.x;
        if (alignment == TextAlignment::center) x = rect.x + (rect.width - w) / 2;
        if (alignment == TextAlignment::right) x = rect.maxX() - w;
        // The font's own height is centred within the line height; draw adds the ascent to this
        // top to reach the baseline.
        placed.push_back({part, {x, top + lineHeight * i + (lineHeight - metrics.height()) / 2}});
    }
    return placed;
}

QString TextLayout::elided(const QString& text, const Font& font, double width) {
    const auto parts = runs(text);
    // Only text without emoji goes to Qt's eliding. A single run of emoji takes the cluster path
    // below.
    if (parts.size() <= 1 && (parts.empty() || !parts.front().emoji)) {
        return QFontMetricsF(font.qfont()).elidedText(text, Qt::ElideRight, width);
    }
    // Qt elides in one face; with emoji the whole clusters are dropped from the end instead.
    if (advance(text, font) <= width) return text;
    const QString ellipsis(QChar(0x2026));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    // Steps back one grapheme cluster at a time, so a surrogate pair or a joined emoji is never
    // split. The ellipsis is measured along with the rest, and it stands alone when not even one
    // cluster fits beside it.
    for (qsizetype end = finder.toPreviousBoundary(); end > 0; end = finder.toPreviousBoundary()) {
        QString candidate = text.left(end) + ellipsis;
        if (advance(candidate, font) <= width) return candidate;
    }
    return ellipsis;
}

// The runs cover the text in order without gaps, and neighbours differ in kind. Surrogate halves
// lie above the shortcut's threshold, so emoji outside the basic plane reach the full scan.
std::vector<TextRun> TextLayout::runs(const QString& text) {
    if (text.isEmpty()) return {};
    const int size = static_cast<int>(text.size());
    // Nothing below U+231A shows as emoji on its own, and both selectors lie above it.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x231A; })) return {{0, size, false}};
    std::vector<TextRun> found;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    // The finder returns -1 past the end, which stops the loop.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const int length = static_cast<int>(end) - start;
        const bool emoji = presentsAsEmoji(QStringView(text).mid(start, length));
        if (!found.empty() && found.back().emoji == emoji) {
            // Clusters of the same kind grow one run: "Hi" followed by two U+1F44D gives {0, 2,
            // plain} and {2, 4, emoji}, as each thumb takes two units.
            found.back().length += length;
        } else {
            found.push_back({start, length, emoji});
        }
        start = static_cast<int>(end);
    }
    return found;
}

// Ranges count from the start of the text given, so breakLines passes the single paragraph it lays
// out. Plain runs get no format and keep the layout's font.
QList<QTextLayout::FormatRange> TextLayout::emojiFormats(const QString& text, const Font& font) {
    QList<QTextLayout::FormatRange> formats;
    for (const TextRun& run : runs(text)) {
        if (!run.emoji) continue;
        QTextLayout::FormatRange range;
        range.start = run.start;
        range.length = run.length;
        range.format.setFont(font.emojiQFont());
        formats.push_back(range);
    }
    return formats;
}

// Sums the runs in the same faces that drawLine steps through, so alignment and drawing agree.
double TextLayout::advance(const QString& text, const Font& font) {
    double width = 0;
    for (const TextRun& run : runs(text)) {
        width += QFontMetricsF(run.emoji ? font.emojiQFont() : font.qfont()).horizontalAdvance(text.mid(run.start, run.length));
    }
    return width;
}

// The baseline is a copy moved along from run to run. The painter is left with the last run's font
// set.
void TextLayout::drawLine(QPainter& painter, QPointF baseline, const QString& text, const Font& font) {
    const auto parts = runs(text);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const TextRun& run = parts[i];
        const QFont face = run.emoji ? font.emojiQFont() : font.qfont();
        const QString part = text.mid(run.start, run.length);
        painter.setFont(face);
        painter.drawText(baseline, part);
        // Measured only when a run follows: most lines are one run, drawn on every frame.
        if (i + 1 < parts.size()) baseline.rx() += QFontMetricsF(face).horizontalAdvance(part);
    }
}

void TextLayout::draw(QPainter& painter, const QString& text, const Font& font, Rect rect, TextAlignment alignment,
                      int maxLines) {
    // The plain face's ascent serves every line, so emoji with a different ascent do not move the
    // baseline.
    const double ascent = QFontMetricsF(font.qfont()).ascent();
    for (const auto& line : place(text, font, rect, alignment, maxLines)) {
        drawLine(painter, QPointF(line.topLeft.x, line.topLeft.y + ascent), line.text, font);
    }
}

void TextBlock::draw(QPainter& painter, const QString& text, const Font& font, Rect rect, TextAlignment alignment,
                     int maxLines) {
    // Only the size of the rectangle is compared, so a moved label keeps its layout and pixels.
    // The initial size of -1 by -1 differs from any real rectangle, which makes the first call lay
    // out.
    if (text != text_ || !(font == font_) || rect.size() != rect_.size() || alignment != alignment_ || maxLines != maxLines_) {
        text_ = text;
        // Must be stored before the loop below, because faceOf reads this member and not the
        // argument.
        font_ = font;
        rect_ = rect;
        alignment_ = alignment;
        maxLines_ = maxLines;
        pieces_.clear();
        // No device has ratio 0, so this marks the pixels stale and the comparison further down
        // renders them again.
        pixelsDpr_ = 0;
        const double ascent = QFontMetricsF(font.qfont()).ascent();
        for (const auto& line : TextLayout::place(text, font, {0, 0, rect.width, rect.height}, alignment, maxLines)) {
            double x = line.topLeft.x;
            for (const TextRun& run : TextLayout::runs(line.text)) {
                const QFont face = faceOf(run.emoji);
                const QFontMetricsF metrics(face);
                const QString part = line.text.mid(run.start, run.length);
                QStaticText prepared(part);
                prepared.setTextFormat(Qt::PlainText);
                prepared.setPerformanceHint(QStaticText::AggressiveCaching);
                // Laid out in its own font now, so that its size is known before it is first drawn.
                prepared.prepare(QTransform(), face);
                // A static text hangs from its top: runs of other faces share the line's baseline.
                pieces_.push_back({QPointF(x, line.topLeft.y + ascent - metrics.ascent()), std::move(prepared), run.emoji});
                x += metrics.horizontalAdvance(part);
            }
        }
    }
    if (pieces_.empty()) return;
    const QTransform& t = painter.worldTransform();
    // The kept pixels fit one size and upright text, so a scaled or rotated painter gets the
    // static texts instead, as do other composition modes.
    if (t.type() > QTransform::TxTranslate || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        drawLines(painter, QPointF(rect.x, rect.y));
        return;
    }
    // Blending glyph masks into the frame costs several times a copy of the same pixels, so the
    // lines are drawn once and copied while nothing that shapes them changes. The block's origin
    // goes to a whole device pixel, as the copy needs.
    const QColor color = painter.pen().color();
    const double dpr = devicePixelRatio(painter);
    if (dpr != pixelsDpr_ || color != pixelsColor_) prepare(color, dpr);
    // Text with nothing visible, such as spaces, leaves no pixels to copy.
    if (pixels_.isNull()) return;
    const QPointF origin = t.map(QPointF(rect.x, rect.y));
    // The origin is rounded before the whole-pixel offset is added, so the block moves as one
    // piece: at ratio 2, x = 10.3 becomes 21, and an offset of 3 puts the copy at 24.
    const QPoint at(static_cast<int>(std::lround(origin.x() * dpr)) + pixelsOffset_.x(),
                    static_cast<int>(std::lround(origin.y() * dpr)) + pixelsOffset_.y());
    DevicePixels(painter).draw(pixels_, at);
}

void TextBlock::drawLines(QPainter& painter, QPointF origin) const {
    for (const Piece& piece : pieces_) {
        // The face must be the one the piece was prepared with, or Qt would lay the text out
        // again.
        painter.setFont(faceOf(piece.emoji));
        painter.drawStaticText(origin + piece.offset, piece.text);
    }
}

void TextBlock::prepare(const QColor& color, double dpr) {
    // Glyphs may reach past their advances (overhangs, accents): take their drawn bounds too.
    QRectF ink;
    for (const Piece& piece : pieces_) {
        const QFontMetricsF metrics(faceOf(piece.emoji));
        const QRectF box(piece.offset, piece.text.size());
        // The font's bounding box is relative to the baseline and the piece's offset to its top,
        // so the ascent is added to bring both into the block's coordinates.
        ink = ink.united(box).united(
            metrics.boundingRect(piece.text.text()).translated(piece.offset.x(), piece.offset.y() + metrics.ascent()));
    }
    // Rounded outward with two spare pixels on each side for antialiased edges. The corner may be
    // negative when glyphs reach left of or above the block's origin.
    const QPoint topLeft(static_cast<int>(std::floor(ink.left() * dpr)) - 2, static_cast<int>(std::floor(ink.top() * dpr)) - 2);
    const QPoint bottomRight(static_cast<int>(std::ceil(ink.right() * dpr)) + 2, static_cast<int>(std::ceil(ink.bottom() * dpr)) + 2);
    QImage pixels(QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()), QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    pixels.setDevicePixelRatio(dpr);
    {
        // The scope ends the painter before the image's ratio is changed and its pixels are read.
        QPainter p(&pixels);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.setPen(color);
        // Shifts the ink's corner to pixel (0, 0). The image's ratio is set, so the shift is in
        // points.
        drawLines(p, QPointF(-topLeft.x() / dpr, -topLeft.y() / dpr));
    }
    // At ratio 1 DevicePixels copies pixel for pixel; with the ratio left on, Qt would draw the
    // image smaller.
    pixels.setDevicePixelRatio(1);
    // Only the inked part is kept: every copied pixel costs a blend.
    const QRect inked = inkedBounds(pixels);
    pixels_ = inked.isEmpty() ? QImage() : pixels.copy(inked);
    // Adds what the crop removed: a corner at -2 with ink starting 3 pixels in gives an offset of
    // 1.
    pixelsOffset_ = topLeft + inked.topLeft();
    pixelsColor_ = color;
    pixelsDpr_ = dpr;
}

}  // namespace ui
