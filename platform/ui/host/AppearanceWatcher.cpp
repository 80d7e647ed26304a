/*
 * Picks the light or dark appearance once at startup and keeps it current. A forced setting wins
 * and ends the work there; otherwise the desktop portal is asked over the session bus, and each
 * change signal restarts a timer whose timeout asks again. Replies arrive asynchronously and go
 * through apply(), which switches the colours and has the host windows redraw.
 */
#include "platform/ui/host/AppearanceWatcher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QWindow>
#include <cassert>

#include "platform/core/MainQueue.h"
#include "platform/services/SessionBus.h"
#include "platform/ui/host/HostWindow.h"

namespace ui {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// Read wraps the value in a variant inside the reply's variant.
QVariant unwrapped(QVariant value) {
    // Peels one layer per pass: a variant holding a variant holding 1 takes two passes, a singly
    // wrapped value one.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

AppearanceWatcher& AppearanceWatcher::shared() {
    // Never deleted, so the timer inside is not destroyed during static teardown, after the
    // application object has gone.
    static AppearanceWatcher* watcher = new AppearanceWatcher();
    return *watcher;
}

std::optional<Appearance> AppearanceWatcher::forcedAppearance(const core::Settings& settings) {
    const auto chosen = settings.text("appearance");
    if (chosen == "light") return Appearance::light;
    if (chosen == "dark") return Appearance::dark;
    return std::nullopt;
}

Appearance AppearanceWatcher::appearanceFor(std::uint32_t colorScheme) {
    return colorScheme == 1 ? Appearance::dark : Appearance::light;
}

void AppearanceWatcher::apply(Appearance appearance) {
    // An unchanged appearance stops here, so repeated replies cost no repaint.
    if (Color::appearance() == appearance) return;
    Color::setAppearance(appearance);
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* host = dynamic_cast<HostWindow*>(window)) host->rootView().setNeedsDisplay();
    }
}

void AppearanceWatcher::start() {
    assert(core::MainQueue::isMainThread());
    if (started) return;
    // Set before the early returns, so a later call neither rereads the setting nor retries the
    // bus.
    started = true;
    if (const auto forced = forcedAppearance(core::Settings::shared())) {
        apply(*forced);
        return;
    }
    const auto bus = services::SessionBus::connection();
    if (!bus) return;
    // With a zero interval, a burst of signals keeps restarting the timer and ends in one read on
    // the next event loop pass.
    changed.setSingleShot(true);
    changed.setInterval(0);
    QObject::connect(&changed, &QTimer::timeout, [this] { readColorScheme(); });
    QDBusConnection(*bus).connect(kPortalService, kPortalPath, kSettingsInterface, "SettingChanged",
                                  {kNamespace, kKey}, QString(), &changed, SLOT(start()));
    // Subscribing comes before this first read, so a change made in between still triggers
    // another.
    readColorScheme();
}

void AppearanceWatcher::readColorScheme() {
    const auto bus = services::SessionBus::connection();
    if (!bus) return;
    auto message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, "Read");
    message << QString(kNamespace) << QString(kKey);
    auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(message));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // No portal, or one without the setting: the appearance stays as it is.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        bool number = false;
        const std::uint32_t scheme = unwrapped(reply.arguments().front()).toUInt(&number);
        if (number) apply(appearanceFor(scheme));
    });
}

}  // namespace ui
