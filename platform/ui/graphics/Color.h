#pragma once

#include <QColor>

namespace ui {

enum class Appearance { light, dark };

// A colour with an optional dark variant, resolved against the current appearance when drawn.
class Color {
public:
    Color() = default;
    Color(double red, double green, double blue, double alpha = 1.0);
    static Color rgb(unsigned hex, double alpha = 1.0);
    static Color dynamic(Color light, Color dark);

    static Color clear();
    static Color black();
    static Color white();
    static Color systemBackground();
    static Color label();
    static Color secondaryLabel();
    static Color tertiaryLabel();
    static Color systemBlue();
    static Color systemGreen();
    static Color systemTeal();
    static Color systemIndigo();
    static Color systemRed();
    static Color systemGray();
    static Color systemGray3();
    static Color systemGray4();
    static Color systemGray6();

    // The same colour with its alpha component replaced (both variants).
    Color withAlphaComponent(double alpha) const;
    // The variant for the given appearance.
    QColor resolved(Appearance appearance) const;
    QColor resolved() const;
    double alpha() const { return light.alphaF(); }
    // Straight-line mix in the current appearance, used by animations.
    static Color interpolate(const Color& from, const Color& to, double t);

    // The appearance every colour resolves against; light until changed.
    static Appearance appearance();
    static void setAppearance(Appearance appearance);

    friend bool operator==(const Color& l, const Color& r) { return l.light == r.light && l.dark == r.dark; }

private:
    explicit Color(QColor light, QColor dark) : light(light), dark(dark) {}
    QColor light = QColor(0, 0, 0, 0);
    QColor dark = QColor(0, 0, 0, 0);
};

}  // namespace ui
