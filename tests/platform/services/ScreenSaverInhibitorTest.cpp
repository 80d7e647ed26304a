/*
 * Runs the shared screen saver inhibitor against a private D-Bus session, or against none, and
 * checks the calls it sends and the lines it prints. A fake service on a second connection records
 * what it is asked and answers Inhibit with a cookie, which the inhibitor has to hand back in
 * UnInhibit. Replies arrive asynchronously, so the tests run the loop until the expected calls or
 * lines are there. The bus and the fake must be up before inhibition is requested, or nobody is
 * there to answer.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/services/ScreenSaverInhibitor.h"
#include "tests/support/PrivateBus.h"

using services::ScreenSaverInhibitor;
using testsupport::PrivateBus;

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";

core::testing::RunLoop& loop() { return core::testing::RunLoop::current(); }

// A tiny org.freedesktop.ScreenSaver that records what it is asked.
class FakeScreenSaver : public QDBusVirtualObject {
public:
    struct Call {
        std::string member;
        std::vector<QVariant> arguments;
    };

    QString introspect(const QString&) const override { return {}; }

    // The lock covers both the list and the cookie counter, so that calls() can be used from
    // another thread than the one delivering messages. Returning true tells Qt that the message
    // has been dealt with.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::lock_guard lock(mutex);
        const auto arguments = message.arguments();
        recorded.push_back({message.member().toStdString(), {arguments.begin(), arguments.end()}});
        if (message.member() == "Inhibit") {
            // fromValue() keeps the type uint, so the cookie travels as a D-Bus UINT32. The first
            // Inhibit gets 41, the second 42.
            connection.send(message.createReply(QVariant::fromValue(nextCookie++)));
        } else {
            // An empty reply, so that a caller waiting for UnInhibit to complete is not left to
            // time out.
            connection.send(message.createReply());
        }
        return true;
    }

    // Returns a copy, which the caller can examine while further calls are being recorded.
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex);
        return recorded;
    }
    // Leaves the locking to calls(): the mutex is not recursive, so holding it here as well would
    // deadlock.
    std::size_t count(const std::string& member) const {
        const auto all = calls();
        return std::count_if(all.begin(), all.end(), [&](const Call& call) { return call.member == member; });
    }

private:
    mutable std::mutex mutex;
    std::vector<Call> recorded;
    // Not zero, so a cookie left at a default value would not pass for the one handed out.
    uint nextCookie = 41;
};

// The fake, registered under the service's name on a second connection to the bus.
struct ServiceOnBus {
    explicit ServiceOnBus(const std::string& address)
        : connection(QDBusConnection::connectToBus(QString::fromStdString(address), "fake-screensaver")) {
        // The chain stops at the first failure: registered is true only if the bus was reached,
        // the name was obtained and the path is served.
        registered = connection.isConnected() && connection.registerService(kService) &&
                     connection.registerVirtualObject(kPath, &screenSaver);
    }
    // Takes the fake off the connection before the member is destroyed, then drops the named
    // connection. Otherwise connectToBus() would give the next test the old connection under that
    // name instead of one to its own bus.
    ~ServiceOnBus() {
        connection.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus("fake-screensaver");
    }
    FakeScreenSaver screenSaver;
    QDBusConnection connection;
    bool registered = false;
};

std::size_t linesStartingWith(const core::testing::ConsoleCapture& console, const std::string& prefix) {
    const auto lines = console.lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); });
}

}  // namespace

TEST(ScreenSaverInhibitor, WithoutASessionBusPrintsOneLineAndCarriesOn) {
    // A well-formed address of a socket that is not there, so that connecting fails and the real
    // session bus is left alone.
    const std::string nowhere = "unix:path=" + (core::Paths::home() / "no-bus-here").string();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str(), 1);
    core::testing::ConsoleCapture console;
    auto& inhibitor = ScreenSaverInhibitor::shared();
    inhibitor.setInhibited(true);
    loop().runUntilIdle();
    // isInhibited() reports what was asked for, even though no bus took the request.
    EXPECT_TRUE(inhibitor.isInhibited());
    EXPECT_EQ(linesStartingWith(console, "⚠️ Screen saver not inhibited: no session bus"), 1u);
    inhibitor.setInhibited(false);  // nothing was inhibited, so nothing to say
    loop().runUntilIdle();
    EXPECT_EQ(console.lines().size(), 1u);
}

TEST(ScreenSaverInhibitor, WithoutTheServicePrintsOneLineAndCarriesOn) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
    core::testing::ConsoleCapture console;
    ScreenSaverInhibitor::shared().setInhibited(true);
    // The failure is printed only once the bus has answered. Running on until idle gives a surplus
    // second line the chance to appear before the lines are counted.
    ASSERT_TRUE(loop().waitUntil([&] { return !console.lines().empty(); }));
    loop().runUntilIdle();
    EXPECT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(linesStartingWith(console, "⚠️ Screen saver not inhibited: "), 1u);
}

TEST(ScreenSaverInhibitor, InhibitsOnceAndReleasesWithItsCookie) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
    ServiceOnBus service(bus.busAddress());
    ASSERT_TRUE(service.registered);
    core::testing::ConsoleCapture console;
    auto& inhibitor = ScreenSaverInhibitor::shared();

    // The repeated request must not send a second Inhibit. The wait below stops as soon as the
    // count is 1, so it is the total of three calls, checked at the end, that catches a late
    // duplicate.
    inhibitor.setInhibited(true);
    inhibitor.setInhibited(true);
    ASSERT_TRUE(loop().waitUntil([&] { return service.screenSaver.count("Inhibit") == 1; }));
    inhibitor.setInhibited(false);
    inhibitor.setInhibited(false);
    ASSERT_TRUE(loop().waitUntil([&] { return service.screenSaver.count("UnInhibit") == 1; }));
    // A release does not end the inhibitor's work: asking again has to send a new Inhibit.
    inhibitor.setInhibited(true);
    ASSERT_TRUE(loop().waitUntil([&] { return service.screenSaver.count("Inhibit") == 2; }));

    const auto calls = service.screenSaver.calls();
    ASSERT_EQ(calls.size(), 3u);
    ASSERT_EQ(calls[0].arguments.size(), 2u);
    EXPECT_EQ(calls[0].arguments[0].toString().toStdString(), "app.keepsake.Keepsake");
    EXPECT_FALSE(calls[0].arguments[1].toString().isEmpty());
    ASSERT_EQ(calls[1].arguments.size(), 1u);
    // 41 is the cookie the fake gave to the first Inhibit, so the release refers to that
    // inhibition.
    EXPECT_EQ(calls[1].arguments[0].toUInt(), 41u);
    EXPECT_TRUE(console.lines().empty());
}

TEST(ScreenSaverInhibitor, ReleasesAnInhibitionWithdrawnBeforeTheBusAnswered) {
    PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
    ServiceOnBus service(bus.busAddress());
    ASSERT_TRUE(service.registered);
    auto& inhibitor = ScreenSaverInhibitor::shared();

    inhibitor.setInhibited(true);
    inhibitor.setInhibited(false);  // the Inhibit call is still out
    // UnInhibit needs the cookie, which comes only with the reply to Inhibit. The withdrawal
    // therefore has to be remembered and sent once that reply is in.
    ASSERT_TRUE(loop().waitUntil([&] { return service.screenSaver.count("UnInhibit") == 1; }));
    loop().runUntilIdle();
    const auto calls = service.screenSaver.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].member, "Inhibit");
    EXPECT_EQ(calls[1].arguments.at(0).toUInt(), 41u);
    EXPECT_FALSE(inhibitor.isInhibited());
}
