#include "platform/ui/graphics/Font.h"

#include <QFontMetricsF>
#include <QStringList>
#include <cmath>
#include <map>

namespace ui {

Font Font::system(double size, int weight) {
    Font f;
    f.size = size;
    f.weight = weight;
    return f;
}

QFont Font::qfont() const {
    // Made once per size and weight: building and resolving a QFont costs more than drawing
    // a short label.
    static std::map<std::pair<double, int>, QFont> made;
    if (auto it = made.find({size, weight}); it != made.end()) return it->second;
    QFont f;
    // Emoji are drawn in their own face (emojiQFont); naming it here as a second family would
    // make every glyph look in both faces, which halves text drawing speed.
    f.setFamily(QStringLiteral("Inter"));
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    made.emplace(std::pair{size, weight}, f);
    return f;
}

QFont Font::emojiQFont() const {
    static std::map<double, QFont> made;
    if (auto it = made.find(size); it != made.end()) return it->second;
    QFont f(QStringLiteral("Noto Color Emoji"));
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setHintingPreference(QFont::PreferNoHinting);
    made.emplace(size, f);
    return f;
}

double Font::lineHeight() const { return std::ceil(QFontMetricsF(qfont()).height()); }

}  // namespace ui
