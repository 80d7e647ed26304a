#pragma once

#include <memory>

#include "platform/ui/graphics/Image.h"
#include "platform/ui/view/View.h"

namespace ui {

enum class ContentMode { scaleToFill, scaleAspectFit, scaleAspectFill, center };

// Shows one image in its bounds by the content mode; template images take the tint colour.
class ImageView : public View {
public:
    const PropertyTable& properties() const override;
    ImageView();
    explicit ImageView(std::shared_ptr<Image> image);

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    ContentMode contentMode() const { return mode_; }
    void setContentMode(ContentMode mode);

    // Where the image lands in a box of `bounds` for a content mode.
    static Rect placement(Size image, Rect bounds, ContentMode mode);

    Size intrinsicContentSize() const override;
    void draw(QPainter& painter) const override;
    Rect contentExtent() const override;

private:
    std::shared_ptr<Image> image_;
    ContentMode mode_ = ContentMode::scaleToFill;
};

}  // namespace ui
