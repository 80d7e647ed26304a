#pragma once

#include <QProcess>
#include <string>

namespace testsupport {

// A session bus of our own, from the system's dbus-daemon, that this test process uses: its
// address goes into DBUS_SESSION_BUS_ADDRESS. The bus goes with this process, even when a
// test aborts.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    bool isRunning() const { return !address.empty(); }
    const std::string& busAddress() const { return address; }

private:
    QProcess daemon;
    std::string address;
};

}  // namespace testsupport
