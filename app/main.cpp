// The process entry: the GUI application, then the application delegate's launch into the
// main storyboard's first scene, then the event loop until the last window closes.
#include <QGuiApplication>

#include "app/AppClasses.h"
#include "app/screens/AppDelegate.h"
#include "platform/core/Paths.h"
#include "platform/services/SessionBus.h"
#include "platform/ui/host/AppearanceWatcher.h"

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Keepsake"));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.keepsake.Keepsake"));
    services::SessionBus::preventAutolaunch();
    ui::AppearanceWatcher::shared().start();
    // Claiming this run's temporary folder clears what killed runs left behind.
    core::Paths::temporaryDirectory();
    if (!AppDelegate::shared().launch(registerAppClasses)) return 1;
    return QGuiApplication::exec();
}
