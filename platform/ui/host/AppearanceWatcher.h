#pragma once

#include <QTimer>
#include <cstdint>
#include <optional>

#include "platform/core/Settings.h"
#include "platform/ui/graphics/Color.h"

namespace ui {

// Follows the desktop's colour scheme: the setting "appearance" ("light" or "dark") forces
// one; otherwise the freedesktop portal's org.freedesktop.appearance color-scheme on the
// session's bus decides, read at start and followed live through its SettingChanged signal.
// Light when no portal answers or it states no preference. Main thread only.
class AppearanceWatcher {
public:
    static AppearanceWatcher& shared();

    // Applies the forced appearance, or asks the portal and listens for changes; returns at once.
    void start();

    // The appearance the settings force, if any.
    static std::optional<Appearance> forcedAppearance(const core::Settings& settings);
    // The portal's color-scheme: 1 prefers dark, 2 prefers light, 0 (or anything else) no preference.
    static Appearance appearanceFor(std::uint32_t colorScheme);
    // Makes every colour resolve against `appearance` and repaints every window that changes.
    static void apply(Appearance appearance);

private:
    AppearanceWatcher() = default;
    void readColorScheme();

    bool started = false;
    // The portal's change signal needs a slot to call; this timer's start() is one, and its
    // timeout reads the scheme again.
    QTimer changed;
};

}  // namespace ui
