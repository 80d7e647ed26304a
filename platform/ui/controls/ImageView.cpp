/*
 * Places an image in a view's bounds by the content mode and draws it there. The static placement
 * does the geometry for both draw and contentExtent, so what is painted and what is reported as
 * covered agree. The image's own size serves as the intrinsic size.
 */
#include "platform/ui/controls/ImageView.h"

#include <QPainter>
#include <algorithm>

namespace ui {

ImageView::ImageView() { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<Image> image) : ImageView() { setImage(std::move(image)); }

void ImageView::setImage(std::shared_ptr<Image> image) {
    if (image == image_) return;
    // A missing image has no intrinsic size, so going to or from null counts as a size change;
    // swapping images of equal size only redraws.
    const bool sizeChanged = !image || !image_ || image->size() != image_->size();
    image_ = std::move(image);
    if (sizeChanged) invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ImageView::setContentMode(ContentMode mode) {
    mode_ = mode;
    setNeedsDisplay();
}

Rect ImageView::placement(Size image, Rect b, ContentMode mode) {
    // An empty image would divide by zero below.
    if (image.width <= 0 || image.height <= 0) return b;
    switch (mode) {
        case ContentMode::scaleToFill: return b;
        case ContentMode::center:
            return {b.midX() - image.width / 2, b.midY() - image.height / 2, image.width, image.height};
        case ContentMode::scaleAspectFit:
        case ContentMode::scaleAspectFill: {
            const double sx = b.width / image.width, sy = b.height / image.height;
            // An image of 200 by 100 in a 100 by 100 box gives sx 0.5 and sy 1: fit takes 0.5 and
            // lands at 100 by 50, fill takes 1 and overhangs by 50 on each side.
            const double s = mode == ContentMode::scaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            const double w = image.width * s, h = image.height * s;
            return {b.midX() - w / 2, b.midY() - h / 2, w, h};
        }
    }
    return b;
}

Size ImageView::intrinsicContentSize() const {
    if (!image_) return {kNoIntrinsicMetric, kNoIntrinsicMetric};
    return image_->size();
}

void ImageView::draw(QPainter& painter) const {
    if (!image_) return;
    const Rect b = bounds();
    painter.save();
    // Only these two modes can reach past the bounds. The clip narrows one already set, and
    // restore undoes it.
    if (mode_ == ContentMode::scaleAspectFill || mode_ == ContentMode::center) {
        if (clipsToBounds()) painter.setClipRect(QRectF(b.x, b.y, b.width, b.height), Qt::IntersectClip);
    }
    image_->draw(painter, placement(image_->size(), b, mode_), effectiveTintColor());
    painter.restore();
}

Rect ImageView::contentExtent() const {
    // Unclipped, a filled or centred image reaches past the bounds.
    if (!image_ || clipsToBounds()) return bounds();
    return bounds().united(placement(image_->size(), bounds(), mode_));
}

namespace {
const NameTable<ContentMode> kContentModes{{"scaleToFill", ContentMode::scaleToFill},
                                           {"scaleAspectFit", ContentMode::scaleAspectFit},
                                           {"scaleAspectFill", ContentMode::scaleAspectFill},
                                           {"center", ContentMode::center}};
}  // namespace

const PropertyTable& ImageView::properties() const {
    // Built once, on the first call, and shared by all image views.
    static const PropertyTable table = [] {
        PropertyTable t(&View::viewProperties());
        t.named<ImageView>("contentMode", kContentModes, &ImageView::contentMode, &ImageView::setContentMode);
        t.images<ImageView>([](ImageView& v, std::shared_ptr<Image> image) { v.setImage(std::move(image)); });
        return t;
    }();
    return table;
}

}  // namespace ui
