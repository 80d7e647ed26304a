/*
 * Turns termination signals into an ordinary quit. The handler writes a byte to a pipe; a notifier
 * on its read end wakes the event loop, which closes the windows and quits.
 */
#include "platform/services/QuitSignals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

namespace services {

namespace {

// A signal handler may do little more than write: it wakes the main thread through this pipe.
int wakeEnds[2] = {-1, -1};

void onQuitSignal(int) {
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeEnds[1], &byte, 1);
    errno = saved;
}

void quitAsAClosedWindowDoes() {
    char drained[64];
    while (::read(wakeEnds[0], drained, sizeof drained) > 0) {
    }
    for (QWindow* window : QGuiApplication::topLevelWindows()) window->close();
    QGuiApplication::quit();
}

}  // namespace

void QuitSignals::install() {
    // A second call stops here. The pipe must exist before the handlers that write to it are set.
    if (wakeEnds[0] >= 0 || ::pipe2(wakeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(wakeEnds[0], QSocketNotifier::Read, QGuiApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { quitAsAClosedWindowDoes(); });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace services
