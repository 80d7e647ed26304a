#include "platform/net/Reachability.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

constexpr char kProbeFlag[] = "KEEPSAKE_REACHABILITY_PROBE";

// Started with the flag set, this test program only probes the namespace it runs in, prints
// the flags and ends, before any test machinery starts.
[[maybe_unused]] const bool probeOnly = [] {
    if (std::getenv(kProbeFlag) == nullptr) return false;
    const auto flags = net::Reachability::defaultRouteFlags();
    std::printf("reachable=%d connectionRequired=%d\n", flags.reachable, flags.connectionRequired);
    std::fflush(stdout);
    std::_Exit(0);
}();

bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30'000)) return false;
    if (output != nullptr) *output = process.readAllStandardOutput().trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Runs this test program as a probe behind `wrapper` (a command that enters a namespace).
std::optional<net::ReachabilityFlags> probeBehind(QStringList wrapper) {
    const QString self = QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string());
    const QString program = wrapper.takeFirst();
    wrapper << "env" << QString(kProbeFlag) + "=1" << self;
    QByteArray output;
    if (!run(program, wrapper, &output)) return std::nullopt;
    if (output == "reachable=0 connectionRequired=0") return net::ReachabilityFlags{false, false};
    if (output == "reachable=1 connectionRequired=0") return net::ReachabilityFlags{true, false};
    if (output == "reachable=1 connectionRequired=1") return net::ReachabilityFlags{true, true};
    return std::nullopt;
}

// A named network namespace of our own with a veth pair (both ends inside it), removed at the end.
class Namespace {
public:
    Namespace() : name(QString("keepsake-reach-%1").arg(::getpid())) {
        made = ::geteuid() == 0 && run("ip", {"netns", "add", name});
        made = made && exec({"ip", "link", "add", "ksa", "type", "veth", "peer", "name", "ksb"}) &&
               exec({"ip", "link", "set", "ksb", "up"});
    }
    ~Namespace() { run("ip", {"netns", "delete", name}); }

    bool exec(const QStringList& command) const { return run("ip", QStringList{"netns", "exec", name} + command); }
    std::optional<net::ReachabilityFlags> probe() const { return probeBehind({"ip", "netns", "exec", name}); }

    const QString name;
    bool made = false;
};

TEST(Reachability, NoDefaultRouteInAnEmptyNamespace) {
    // A fresh namespace holds only a down loopback and no route; without root, a user
    // namespace may still grant one.
    auto flags = probeBehind({"unshare", "--net"});
    if (!flags) flags = probeBehind({"unshare", "--map-root-user", "--net"});
    if (!flags) GTEST_SKIP() << "cannot enter a new network namespace here (needs root or user namespaces)";
    EXPECT_FALSE(flags->reachable);
    EXPECT_FALSE(flags->connectionRequired);
}

TEST(Reachability, FollowsTheDefaultRouteAndItsLink) {
    const Namespace space;
    if (!space.made) GTEST_SKIP() << "cannot make a network namespace with a veth pair (needs root and ip netns)";

    // Each step changes the namespace, then the probe reads it; the steps build on each other.
    struct Step {
        const char* what;
        QList<QStringList> commands;
        bool reachable;
        bool connectionRequired;
    };
    const Step steps[] = {
        {"no route at all", {}, false, false},
        {"a default route in another table only",
         {{"ip", "route", "add", "default", "dev", "ksb", "table", "100"}}, false, false},
        {"a default route over a link without carrier", {{"ip", "route", "add", "default", "dev", "ksb"}}, true, true},
        {"the peer comes up", {{"ip", "link", "set", "ksa", "up"}}, true, false},
        {"a default route over loopback, whose state is unknown",
         {{"ip", "link", "set", "lo", "up"}, {"ip", "route", "replace", "default", "dev", "lo"}}, true, false},
        {"the default route is removed", {{"ip", "route", "del", "default"}}, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (const auto& command : step.commands) ASSERT_TRUE(space.exec(command)) << command.join(' ').toStdString();
        const auto flags = space.probe();
        ASSERT_TRUE(flags.has_value());
        EXPECT_EQ(flags->reachable, step.reachable);
        EXPECT_EQ(flags->connectionRequired, step.connectionRequired);
    }
}

}  // namespace
