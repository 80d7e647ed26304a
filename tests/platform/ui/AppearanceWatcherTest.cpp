// The appearance follows the desktop: the portal's colour scheme at start and when it changes,
// unless the settings force one. Every window repaints in the new colours by itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QEvent>
#include <QImage>
#include <atomic>
#include <memory>
#include <optional>

#include "platform/core/Paths.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/ui/host/AppearanceWatcher.h"
#include "platform/ui/testing/Driver.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestFiles.h"

using namespace ui;

namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

core::testing::RunLoop& loop() { return core::testing::RunLoop::current(); }

// A desktop portal that knows one setting, the colour scheme, and answers Read as portals do
// (the value in a variant inside the reply's variant).
class FakeSettingsPortal : public QDBusVirtualObject {
public:
    explicit FakeSettingsPortal(std::uint32_t scheme) : scheme(scheme) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto arguments = message.arguments();
        if (message.member() != "Read" || arguments.size() != 2 ||
            arguments[0].toString() != "org.freedesktop.appearance" || arguments[1].toString() != "color-scheme") {
            connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "no such setting"));
            return true;
        }
        ++reads;
        const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme.load())));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }
    std::atomic<std::uint32_t> scheme;
    std::atomic<int> reads = 0;
};

struct PortalOnBus {
    PortalOnBus(const std::string& address, std::uint32_t scheme)
        : portal(scheme), connection(QDBusConnection::connectToBus(QString::fromStdString(address), "fake-portal")) {
        registered = connection.isConnected() && connection.registerService(kService) &&
                     connection.registerVirtualObject(kPath, &portal);
    }
    ~PortalOnBus() {
        connection.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus("fake-portal");
    }
    // The desktop changes a setting: the portal keeps it and says so.
    void change(const char* nameSpace, const char* key, std::uint32_t value) {
        if (std::string(key) == "color-scheme") portal.scheme = value;
        auto signal = QDBusMessage::createSignal(kPath, kInterface, "SettingChanged");
        signal << QString(nameSpace) << QString(key) << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        connection.send(signal);
    }
    FakeSettingsPortal portal;
    QDBusConnection connection;
    bool registered = false;
};

// A screen of three columns: a dynamic colour, a fixed colour and the window's own background.
struct Columns {
    Columns() {
        auto content = std::make_shared<View>();
        auto dynamic = std::make_shared<View>(Rect{0, 0, 40, 60});
        dynamic->setBackgroundColor(Color::dynamic(Color::rgb(0xFF0000), Color::rgb(0x00FF00)));
        auto fixed = std::make_shared<View>(Rect{40, 0, 40, 60});
        fixed->setBackgroundColor(Color::rgb(0xFF8800));
        content->addSubview(dynamic);
        content->addSubview(fixed);
        driver.show(content);
        driver.runUntilIdle();
    }
    // The colours of the three columns as drawn now.
    std::vector<QColor> colours() {
        const QImage image = driver.render();
        return {image.pixelColor(20, 30), image.pixelColor(60, 30), image.pixelColor(100, 30)};
    }
    ui::testing::Driver driver{{120, 60}, 1};
};

// Counts the window's frames that had something to draw. The window prepares a frame when
// Qt's update request arrives, in real time, so a frame asked for may be drawn already by the
// time a test looks at whether one is pending.
class FrameCounter : public QObject {
public:
    explicit FrameCounter(ui::HostWindow& window) : window(window) { window.installEventFilter(this); }
    ~FrameCounter() override { window.removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && window.framePending()) ++drawn;
        return false;
    }
    // A frame asked for since the counter began: drawn or still pending.
    bool asked() const { return drawn > 0 || window.framePending(); }

private:
    ui::HostWindow& window;
    int drawn = 0;
};

const std::vector<QColor> kLight{QColor(255, 0, 0), QColor(255, 136, 0), QColor(255, 255, 255)};
const std::vector<QColor> kDark{QColor(0, 255, 0), QColor(255, 136, 0), QColor(0, 0, 0)};

}  // namespace

TEST(AppearanceWatcher, FollowsThePortalsColorSchemeLiveAndRepaints) {
    testsupport::PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
    PortalOnBus desktop(bus.busAddress(), 1);
    ASSERT_TRUE(desktop.registered);
    Columns screen;
    EXPECT_EQ(screen.colours(), kLight);

    FrameCounter frames(screen.driver.window());
    AppearanceWatcher::shared().start();
    ASSERT_TRUE(loop().waitUntil([] { return Color::appearance() == Appearance::dark; }));
    // Nobody else marked anything: the switch itself asked the window for a frame.
    EXPECT_TRUE(frames.asked());
    EXPECT_EQ(screen.colours(), kDark);

    // Another setting changing leaves the scheme alone; the scheme changing is followed.
    desktop.change("org.freedesktop.appearance", "accent-color", 2);
    desktop.change("org.freedesktop.appearance", "color-scheme", 2);
    ASSERT_TRUE(loop().waitUntil([] { return Color::appearance() == Appearance::light; }));
    EXPECT_EQ(screen.colours(), kLight);
    EXPECT_EQ(desktop.portal.reads, 2);

    desktop.change("org.freedesktop.appearance", "color-scheme", 0);  // no preference
    ASSERT_TRUE(loop().waitUntil([&] { return desktop.portal.reads == 3; }));
    loop().runUntilIdle();
    EXPECT_EQ(Color::appearance(), Appearance::light);
}

TEST(AppearanceWatcher, TheSettingForcesLightOrDark) {
    struct Case {
        const char* name;
        nlohmann::json settings;
        std::optional<Appearance> forced;
    };
    const Case cases[] = {
        {"light", {{"appearance", "light"}}, Appearance::light},
        {"dark", {{"appearance", "dark"}}, Appearance::dark},
        {"follow the desktop", {{"appearance", "system"}}, std::nullopt},
        {"not set", nlohmann::json::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppearanceWatcher::forcedAppearance(core::Settings(c.settings)), c.forced);
    }

    // Forced dark while the desktop prefers light: the portal is never asked.
    const auto settings = core::Paths::home() / "settings.json";
    testsupport::writeFile(settings, R"({"appearance": "dark"})");
    ::setenv("KEEPSAKE_SETTINGS", settings.c_str(), 1);
    testsupport::PrivateBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
    PortalOnBus desktop(bus.busAddress(), 2);
    ASSERT_TRUE(desktop.registered);
    Columns screen;
    AppearanceWatcher::shared().start();
    EXPECT_EQ(screen.colours(), kDark);
    desktop.change("org.freedesktop.appearance", "color-scheme", 2);
    loop().runUntilIdle();
    EXPECT_EQ(Color::appearance(), Appearance::dark);
    EXPECT_EQ(desktop.portal.reads, 0);
}
