/*
 * Registers the library cell and its three outlets under their storyboard names, and turns stored
 * base64 text into a picture, using the named placeholder when either decoding step fails.
 */
#include "app/library/views/BasicTableViewCell.h"

#include <QByteArray>

#include "platform/ui/storyboard/ClassRegistry.h"

void BasicTableViewCell::registerClass() {
    ui::ClassRegistry::shared()
        .view<BasicTableViewCell>("BasicTableViewCell", "TableViewCell")
        .outlet("imgView", &BasicTableViewCell::imgView)
        .outlet("lblTitle", &BasicTableViewCell::lblTitle)
        .outlet("lblDesc", &BasicTableViewCell::lblDesc);
}

std::shared_ptr<ui::Image> thumbnailOrPlaceholder(const std::string& base64) {
    if (!base64.empty()) {
        // Strict: a line break or any other character outside the alphabet makes it unreadable.
        auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(base64),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        // The result tests true only when the whole text decoded; dereferencing it yields the
        // bytes.
        if (decoded) {
            if (auto image = ui::Image::fromData(*decoded)) return image;
        }
    }
    return ui::Image::named("placeholder");
}
