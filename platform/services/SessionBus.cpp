#include "platform/services/SessionBus.h"

#include <QByteArray>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace services {

namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
constexpr const char* kConnectionName = "keepsake-session-bus";

// A path as a D-Bus address value: bytes outside the optionally-escaped set become %XX.
std::string escaped(const std::string& path) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : path) {
        const bool plain = std::isalnum(c) || c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}

}  // namespace

std::string SessionBus::address() {
    const char* given = std::getenv(kAddressVariable);
    if (given != nullptr && *given != '\0') return given;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime != '/') return {};
    const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
    std::error_code error;
    if (!std::filesystem::is_socket(socket, error)) return {};
    return "unix:path=" + escaped(socket.string());
}

std::optional<QDBusConnection> SessionBus::connection() {
    const std::string bus = address();
    if (bus.empty()) return std::nullopt;
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(bus), kConnectionName);
    if (connection.isConnected()) return connection;
    // Forget the failed attempt, so a bus that comes later is found.
    QDBusConnection::disconnectFromBus(kConnectionName);
    return std::nullopt;
}

void SessionBus::preventAutolaunch() {
    if (!address().empty()) return;
    // libdbus settles the session bus address on first use and keeps it for the life of the
    // process. Settle it on an address that no transport accepts, then give the environment
    // back, so that child processes see what we were given.
    const bool wasSet = qEnvironmentVariableIsSet(kAddressVariable);
    const QByteArray was = qgetenv(kAddressVariable);
    qputenv(kAddressVariable, "disabled:");
    static_cast<void>(QDBusConnection::sessionBus().isConnected());
    if (wasSet) {
        qputenv(kAddressVariable, was);
    } else {
        qunsetenv(kAddressVariable);
    }
}

}  // namespace services
