// The process entry: the GUI application, then the application delegate's launch into the
// main storyboard's first scene, then the event loop until the last window closes (or SIGTERM,
// SIGINT or SIGHUP closes it). A second start for the same home brings the running copy's
// window forward and ends.
#include <signal.h>

#include <QGuiApplication>
#include <QWindow>

#include "app/AppClasses.h"
#include "app/screens/AppDelegate.h"
#include "platform/core/Console.h"
#include "platform/core/Paths.h"
#include "platform/services/QuitSignals.h"
#include "platform/services/SessionBus.h"
#include "platform/services/SingleInstance.h"
#include "platform/ui/host/AppearanceWatcher.h"

int main(int argc, char** argv) {
    // A console whose reader has gone loses its lines; it must not end the app. The programs
    // the app starts get the default action back.
    ::signal(SIGPIPE, SIG_IGN);
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Keepsake"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.keepsake.Keepsake"));
    services::SessionBus::preventAutolaunch();
    auto& instance = services::SingleInstance::shared();
    if (!instance.claim()) {
        core::Console::print("Keepsake is already running; bringing its window forward.");
        return 0;
    }
    instance.onActivationRequest = [] {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
            window->show();
            window->raise();
            window->requestActivate();
        }
    };
    services::QuitSignals::install();
    ui::AppearanceWatcher::shared().start();
    // Claiming this run's temporary folder clears what killed runs left behind.
    // A refused folder is said once; the saves then fail their items, the app runs on.
    (void)core::Paths::checkedTemporaryDirectory();
    if (!AppDelegate::shared().launch(registerAppClasses)) return 1;
    return QGuiApplication::exec();
}
