#pragma once

// What the tests of the library's screens share.
#include <QBuffer>
#include <QImage>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/AppClasses.h"
#include "app/library/views/BasicTableViewCell.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/storyboard/Storyboard.h"
#include "platform/ui/testing/Driver.h"

namespace librarytests {

// The base64 JPEG of a 60 x 60 square in one colour, as the detail screen stores it.
inline std::string thumbnailOf(QColor color) {
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes.toBase64().toStdString();
}

inline bool showsPlaceholder(const ui::ImageView& view) {
    return view.image() && view.image()->toQImage() == ui::Image::named("placeholder")->toQImage();
}

// The app's storyboard with every class registered, as the app loads it at start.
inline std::shared_ptr<ui::Storyboard> mainStoryboard() {
    registerAppClasses();
    auto board = ui::Storyboard::named("Main");
    if (!board) throw std::runtime_error(board.error().front());
    return *board;
}

// A scene of the storyboard at the root of a navigation stack in a real window, as its tab shows it.
template <class Screen>
struct RootScreen {
    ui::testing::Driver driver;
    std::shared_ptr<ui::Window> window = ui::Window::make(&driver.window());
    std::shared_ptr<Screen> screen;
    std::shared_ptr<ui::NavigationController> navigation;

    explicit RootScreen(const std::string& identifier) {
        screen = mainStoryboard()->template instantiateViewController<Screen>(identifier);
        navigation = ui::ViewController::make<ui::NavigationController>(screen);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver.finishTransitions();
        driver.root().layoutIfNeeded();
    }
    ui::TableView& table() { return *screen->tableView.lock(); }
    std::shared_ptr<BasicTableViewCell> row(int index) {
        driver.root().layoutIfNeeded();
        return std::dynamic_pointer_cast<BasicTableViewCell>(table().cellForRowAtIndexPath(ui::IndexPath::forRow(index)));
    }
};

}  // namespace librarytests
