/*
 * Writes a configuration into the home folder, starts dbus-daemon with it and publishes the
 * address the daemon prints. If the program is absent or does not start, the address stays empty,
 * which is how callers tell that there is no bus, and the environment is left alone.
 */
#include "tests/support/PrivateBus.h"

#include <stdlib.h>
#include <sys/prctl.h>

#include <QStandardPaths>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/core/Paths.h"

namespace testsupport {

PrivateBus::PrivateBus() {
    const QString program = QStandardPaths::findExecutable("dbus-daemon");
    if (program.isEmpty()) return;
    const std::filesystem::path config = core::Paths::home() / "bus.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // daemon reads it.
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path="
                          << (core::Paths::home() / "bus").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>";
    daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon.start(program, {"--nofork", "--nopidfile", "--print-address=1",
                           QString::fromStdString("--config-file=" + config.string())});
    if (!daemon.waitForStarted(10000)) return;
    // Output may arrive in pieces, so this waits for a whole line; each wait has its own 10 s.
    while (!daemon.canReadLine() && daemon.waitForReadyRead(10000)) {
    }
    address = daemon.readLine().trimmed().toStdString();
    if (!address.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

PrivateBus::~PrivateBus() {
    daemon.terminate();
    daemon.waitForFinished(10000);
}

}  // namespace testsupport
