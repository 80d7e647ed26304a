/*
 * Builds colours as three stored values, for light, dark and elevated dark, and picks one of them
 * when a colour is resolved. The factories fill the three slots, while the current appearance and
 * level live in two variables shared by the whole program. No colour keeps a copy of those
 * settings, so a change affects existing colours the next time resolved() is called without
 * arguments.
 */
#include "platform/ui/graphics/Color.h"

namespace ui {
namespace {
Appearance currentAppearance = Appearance::light;
InterfaceLevel currentLevel = InterfaceLevel::base;

// Takes the low 24 bits as red, green and blue: 0x007AFF gives 0, 122 and 255. Higher bits are
// dropped, so alpha can only come from the second argument.
QColor fromHex(unsigned hex, double alpha) {
    QColor c((hex >> 16) & 0xff, (hex >> 8) & 0xff, hex & 0xff);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}
}  // namespace

// Components run from 0 to 1, and all three slots get the same value, so the colour ignores
// appearance and level.
Color::Color(double red, double green, double blue, double alpha) {
    light = QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                             static_cast<float>(alpha));
    dark = light;
    darkElevated = light;
}

Color Color::rgb(unsigned hex, double alpha) { return Color(fromHex(hex, alpha), fromHex(hex, alpha)); }
// Takes only the light slot of l and the dark slots of d: dynamic(white(), systemGray6()) is white
// in light and 0x1C1C1E in dark.
Color Color::dynamic(Color l, Color d) { return Color(l.light, d.dark, d.darkElevated); }
Color Color::dynamic(Color l, Color d, Color e) { return Color(l.light, d.dark, e.darkElevated); }

Color Color::clear() { return Color(0, 0, 0, 0); }
Color Color::black() { return Color(0, 0, 0, 1); }
Color Color::white() { return Color(1, 1, 1, 1); }
// The one named colour here with its own elevated value; the others repeat their dark value there.
Color Color::systemBackground() { return Color(fromHex(0xFFFFFF, 1), fromHex(0x000000, 1), fromHex(0x1C1C1E, 1)); }
Color Color::label() { return Color(fromHex(0x000000, 1), fromHex(0xFFFFFF, 1)); }
Color Color::secondaryLabel() { return Color(fromHex(0x3C3C43, 0.6), fromHex(0xEBEBF5, 0.6)); }
Color Color::tertiaryLabel() { return Color(fromHex(0x3C3C43, 0.3), fromHex(0xEBEBF5, 0.3)); }
Color Color::systemBlue() { return Color(fromHex(0x007AFF, 1), fromHex(0x0A84FF, 1)); }
Color Color::systemGreen() { return Color(fromHex(0x34C759, 1), fromHex(0x30D158, 1)); }
Color Color::systemTeal() { return Color(fromHex(0x5AC8FA, 1), fromHex(0x64D2FF, 1)); }
Color Color::systemIndigo() { return Color(fromHex(0x5856D6, 1), fromHex(0x5E5CE6, 1)); }
Color Color::systemRed() { return Color(fromHex(0xFF3B30, 1), fromHex(0xFF453A, 1)); }
Color Color::systemGray() { return Color(fromHex(0x8E8E93, 1), fromHex(0x8E8E93, 1)); }
Color Color::systemGray2() { return Color(fromHex(0xAEAEB2, 1), fromHex(0x636366, 1)); }
Color Color::systemGray3() { return Color(fromHex(0xC7C7CC, 1), fromHex(0x48484A, 1)); }
Color Color::systemGray4() { return Color(fromHex(0xD1D1D6, 1), fromHex(0x3A3A3C, 1)); }
Color Color::systemGray5() { return Color(fromHex(0xE5E5EA, 1), fromHex(0x2C2C2E, 1)); }
Color Color::systemGray6() { return Color(fromHex(0xF2F2F7, 1), fromHex(0x1C1C1E, 1)); }

// Replaces the alpha and does not multiply it: secondaryLabel() at 0.5 becomes 0.5, not 0.3.
Color Color::withAlphaComponent(double alpha) const {
    Color c = *this;
    c.light.setAlphaF(static_cast<float>(alpha));
    c.dark.setAlphaF(static_cast<float>(alpha));
    c.darkElevated.setAlphaF(static_cast<float>(alpha));
    return c;
}

QColor Color::resolved(Appearance a, InterfaceLevel level) const {
    // The level matters only in dark; light has no elevated variant.
    if (a == Appearance::light) return light;
    return level == InterfaceLevel::elevated ? darkElevated : dark;
}
QColor Color::resolved() const { return resolved(currentAppearance, currentLevel); }

// Mixes each slot separately, so the result still follows the appearance. Channels are not
// weighted by alpha: halfway from clear() to white() is mid grey at alpha 0.5, because clear() is
// transparent black.
Color Color::interpolate(const Color& from, const Color& to, double t) {
    auto mix = [t](const QColor& a, const QColor& b) {
        return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                                static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                                static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                                static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    return Color(mix(from.light, to.light), mix(from.dark, to.dark), mix(from.darkElevated, to.darkElevated));
}

Appearance Color::appearance() { return currentAppearance; }
void Color::setAppearance(Appearance a) { currentAppearance = a; }
InterfaceLevel Color::interfaceLevel() { return currentLevel; }
// Stays in force until the next call, so a caller that raises it for a subtree has to put the
// previous level back.
void Color::setInterfaceLevel(InterfaceLevel level) { currentLevel = level; }

}  // namespace ui
