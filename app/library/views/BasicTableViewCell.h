#pragma once

#include <memory>
#include <string>

#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/lists/TableViewCell.h"

// The list cell of the history, collections and collection screens: an image and two lines of
// text. Made only from storyboard prototype cells ("cell"), which connect the three outlets;
// each screen fills them itself.
class BasicTableViewCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;

    std::weak_ptr<ui::ImageView> imgView;
    std::weak_ptr<ui::Label> lblTitle;
    std::weak_ptr<ui::Label> lblDesc;

    // Makes "BasicTableViewCell" and its outlets known to storyboards.
    static void registerClass();
};

// The picture of a stored thumbnail (strict standard base64 of image bytes); the image
// "placeholder" when the text is empty, not base64, or not an image.
std::shared_ptr<ui::Image> thumbnailOrPlaceholder(const std::string& base64);
