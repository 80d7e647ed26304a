#pragma once

#include <QColor>

namespace ui {

enum class Appearance { light, dark };
// Content presented above other content is elevated: in dark, its backgrounds are lighter
// than those of the base level, so a card stays apart from a black screen beneath.
enum class InterfaceLevel { base, elevated };

// A colour with optional dark variants (base and elevated), resolved against the current
// appearance and interface level when drawn.
class Color {
public:
    Color() = default;
    Color(double red, double green, double blue, double alpha = 1.0);
    static Color rgb(unsigned hex, double alpha = 1.0);
    static Color dynamic(Color light, Color dark);
    static Color dynamic(Color light, Color dark, Color darkElevated);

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
    static Color systemGray2();
    static Color systemGray3();
    static Color systemGray4();
    static Color systemGray5();
    static Color systemGray6();

    // The same colour with its alpha component replaced (both variants).
    Color withAlphaComponent(double alpha) const;
    // The variant for the given appearance and level.
    QColor resolved(Appearance appearance, InterfaceLevel level = InterfaceLevel::base) const;
    QColor resolved() const;
    double alpha() const { return light.alphaF(); }
    // Straight-line mix in the current appearance, used by animations.
    static Color interpolate(const Color& from, const Color& to, double t);

    // The appearance every colour resolves against; light until changed.
    static Appearance appearance();
    static void setAppearance(Appearance appearance);
    // The level every colour resolves against; the renderer sets it while it paints an
    // elevated view's subtree.
    static InterfaceLevel interfaceLevel();
    static void setInterfaceLevel(InterfaceLevel level);

    friend bool operator==(const Color& l, const Color& r) {
        return l.light == r.light && l.dark == r.dark && l.darkElevated == r.darkElevated;
    }

private:
    Color(QColor light, QColor dark) : light(light), dark(dark), darkElevated(dark) {}
    Color(QColor light, QColor dark, QColor darkElevated) : light(light), dark(dark), darkElevated(darkElevated) {}
    QColor light = QColor(0, 0, 0, 0);
    QColor dark = QColor(0, 0, 0, 0);
    QColor darkElevated = QColor(0, 0, 0, 0);
};

}  // namespace ui
