#pragma once

#include <QFont>

namespace ui {

// The system font at a size (points) and weight (100…900), drawn with the installed Inter
// face; emoji come from the colour emoji face (Noto Color Emoji).
class Font {
public:
    static constexpr int regular = 400, medium = 500, semibold = 600, bold = 700;

    Font() = default;
    static Font system(double size, int weight = regular);

    double pointSize() const { return size; }
    int fontWeight() const { return weight; }
    // The Qt font; sizes are pixel sizes in point units, so a painter scaled to the
    // device-pixel ratio draws them sharp.
    QFont qfont() const;
    // The colour emoji face at the same size, for what TextLayout::runs marks as emoji.
    QFont emojiQFont() const;
    double lineHeight() const;

    friend bool operator==(const Font&, const Font&) = default;

private:
    double size = 17;
    int weight = regular;
};

}  // namespace ui
