#include "platform/services/ChildProcess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include "platform/services/SessionBus.h"

namespace services {

ChildProcess::Outcome ChildProcess::run(const std::string& program, const std::vector<std::string>& arguments,
                                        const Options& options) {
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    QStringList list;
    for (const auto& argument : arguments) list.append(QString::fromStdString(argument));
    process.setArguments(list);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : options.environment) {
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    // Without a session bus, libdbus in a child (xdg-mime asks dbus-send which desktop runs)
    // would autolaunch one that outlives us; an address no transport accepts fails at once.
    if (SessionBus::address().empty()) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    }
    process.setProcessEnvironment(environment);
    if (options.input.empty()) process.setStandardInputFile(QProcess::nullDevice());
    if (!options.captureOutput) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }

    Outcome outcome;
    process.start();
    if (!process.waitForStarted(-1)) return outcome;
    outcome.started = true;
    if (!options.input.empty()) {
        process.write(options.input.data(), static_cast<qint64>(options.input.size()));
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(options.timeoutMilliseconds)) {
        outcome.timedOut = process.state() != QProcess::NotRunning;
        process.kill();
        process.waitForFinished(-1);
    }
    if (!outcome.timedOut && process.exitStatus() == QProcess::NormalExit) outcome.exitCode = process.exitCode();
    // With both outputs sent to the null device Qt opens the process write-only, and reading
    // it would print a warning.
    if (options.captureOutput) {
        outcome.output = process.readAllStandardOutput().toStdString();
        outcome.errorOutput = process.readAllStandardError().toStdString();
    }
    return outcome;
}

}  // namespace services
