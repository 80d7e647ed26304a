// Opens the gallery in a window: click the controls, type into the field, resize the window.
#include <QGuiApplication>

#include "platform/ui/host/HostWindow.h"
#include "platform/ui/testing/Gallery.h"

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    ui::HostWindow window;
    window.setTitle(QStringLiteral("Keepsake UI gallery"));
    auto gallery = ui::testing::makeGallery();
    gallery->setFrame(window.rootView().bounds());
    window.rootView().addSubview(gallery);
    window.show();
    return QGuiApplication::exec();
}
