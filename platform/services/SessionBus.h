#pragma once

#include <QDBusConnection>
#include <optional>
#include <string>

namespace services {

// The desktop session's message bus, used only when the session has one: the address in
// DBUS_SESSION_BUS_ADDRESS, else the socket $XDG_RUNTIME_DIR/bus. Nothing here starts a bus.
// Main thread only, but for address().
class SessionBus {
public:
    // The session's bus address, or empty when the session has no bus. Callable from any thread.
    static std::string address();
    // A connection to the session's bus; nullopt when there is none or it cannot be reached.
    static std::optional<QDBusConnection> connection();
    // Keeps Qt's own users of the session bus (the accessibility bridge among them) from
    // autolaunching a bus when the session has none. Call once, after the application object
    // is made and before its event loop runs; the environment is left as it was.
    static void preventAutolaunch();
};

}  // namespace services
