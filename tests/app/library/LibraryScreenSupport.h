#pragma once

// What the tests of the library's screens share.
#include <QBuffer>
#include <QImage>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/screens/AppDelegate.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Storyboard.h"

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
    AppDelegate::registerClasses();
    auto board = ui::Storyboard::named("Main");
    if (!board) throw std::runtime_error(board.error().front());
    return *board;
}

}  // namespace librarytests
