/*
 * Keeps the desktop's screen saver state in step with the last wish, through asynchronous bus
 * calls. A wish is stored and then compared with the cookie, whose presence means that an
 * inhibition is held. A difference sends Inhibit or UnInhibit, and the answer to Inhibit brings
 * the cookie that the later release must name.
 */
#include "platform/services/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <cassert>
#include <string>

#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/services/SessionBus.h"

namespace services {

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

// Runs `done` with the finished call on the main thread's event loop.
template <typename Done>
void whenFinished(const QDBusPendingCall& call, Done done) {
    // The watcher must outlive this function to receive the answer, so it is on the heap and
    // deletes itself after `done`.
    auto* watcher = new QDBusPendingCallWatcher(call);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         done(*finished);
                         finished->deleteLater();
                     });
}

}  // namespace

ScreenSaverInhibitor& ScreenSaverInhibitor::shared() {
    // Never deleted, so the `this` held by a pending answer stays valid.
    static ScreenSaverInhibitor* inhibitor = new ScreenSaverInhibitor();
    return *inhibitor;
}

void ScreenSaverInhibitor::setInhibited(bool inhibited) {
    assert(core::MainQueue::isMainThread());
    wanted = inhibited;
    reconcile();
}

void ScreenSaverInhibitor::reconcile() {
    if (inhibitPending) return;  // the answer reconciles again
    if (wanted == cookie.has_value()) return;

    const std::optional<QDBusConnection> session = SessionBus::connection();
    if (!session) {
        core::Console::print(
            std::string(wanted ? "⚠️ Screen saver not inhibited" : "⚠️ Screen saver not released") +
            ": no session bus");
        return;
    }
    QDBusConnection bus = *session;

    if (!wanted) {
        auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, "UnInhibit");
        message << *cookie;
        // Cleared without waiting for the answer, so a new wish can send Inhibit at once; a failed
        // release is only printed.
        cookie.reset();
        whenFinished(bus.asyncCall(message), [](const QDBusPendingCall& call) {
            if (call.isError()) {
                core::Console::print("⚠️ Screen saver not released: " + call.error().message().toStdString());
            }
        });
        return;
    }

    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
    message << QString(kApplicationId) << QString(kReason);
    inhibitPending = true;
    whenFinished(bus.asyncCall(message), [this](const QDBusPendingCall& call) {
        // Cleared first, or the reconcile() below would return at once.
        inhibitPending = false;
        QDBusPendingReply<std::uint32_t> reply(call);
        if (reply.isError()) {
            core::Console::print("⚠️ Screen saver not inhibited: " + reply.error().message().toStdString());
            // No reconcile() here: with the wish still true, a missing service would be called
            // over and over.
            return;
        }
        cookie = reply.value();
        reconcile();  // the wish may have changed while the call was out
    });
}

}  // namespace services
