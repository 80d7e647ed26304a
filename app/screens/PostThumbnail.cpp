/*
 * Turns the first item of a post into a tiny base64 JPEG. The picture comes either from the first
 * card already on screen or from a data request, and both ways end in encode, which crops through
 * cropToSquare and redraws the square. A failure travels as an empty optional, so the continuation
 * is still called. With a request, decoding and encoding run in the request's completion, and the
 * finished text is then passed to the main queue.
 */
#include "app/screens/PostThumbnail.h"

#include <QBuffer>
#include <QByteArray>
#include <QPainter>
#include <QRectF>
#include <algorithm>

#include "app/screens/MediaCell.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Url.h"
#include "platform/net/UrlSession.h"
#include "platform/ui/lists/CollectionView.h"

void PostThumbnail::make(const std::vector<Media>& medias, ui::CollectionView* collectionView,
                         Continuation continuation) {
    if (medias.empty()) {
        continuation(std::nullopt);
        return;
    }
    const Media& first = medias.front();
    // A missing cell, or one of another class, leaves the cast null, and the code falls through to
    // the request.
    if (collectionView != nullptr) {
        // Whatever the first card shows now: its preview, or the placeholder while it loads.
        auto cell = std::dynamic_pointer_cast<MediaCell>(collectionView->cellForItemAtIndexPath(ui::IndexPath::forItem(0)));
        if (cell && cell->imageView->image()) {
            continuation(encode(cell->imageView->image()));
            return;
        }
    }
    // A video's own address leads to a film, which does not decode as a picture, so its thumbnail
    // address is taken. An absent isVideo counts as a photo. A video without a thumbnail ends with
    // none; its url is not tried.
    const std::optional<std::string>& address = first.isVideo.value_or(false) ? first.thumbnail : first.url;
    const auto url = address ? core::Url::parse(*address) : std::nullopt;
    if (!url) {
        continuation(std::nullopt);
        return;
    }
    // The status is not looked at: an error page simply does not decode.
    auto task = net::UrlSession::shared().dataTask(
        *url, [continuation = std::move(continuation)](std::optional<std::string> data, std::optional<net::UrlResponse>,
                                                       std::optional<net::UrlError> error) mutable {
            auto thumbnail = error ? std::nullopt : makeThumbnail(data);
            core::MainQueue::async([continuation = std::move(continuation), thumbnail = std::move(thumbnail)]() mutable {
                continuation(std::move(thumbnail));
            });
        });
    task->resume();
}

std::shared_ptr<ui::Image> PostThumbnail::cropToSquare(const std::shared_ptr<ui::Image>& image) {
    const QImage bitmap = image->toQImage();
    const ui::Size size = image->size();
    if (bitmap.isNull() || size.width <= 0 || size.height <= 0) return image;
    // A drawing comes rendered at one pixel per point.
    const double scale = bitmap.width() / size.width;
    const double side = std::min(size.width, size.height);
    // A 1200 x 800 bitmap shown at 600 x 400 points has scale 2 and side 400, so the crop starts
    // at x = 200, y = 0 and measures 800 x 800. Alignment rounds outwards to whole pixels, and the
    // intersection trims what would leave the bitmap.
    const QRect crop = QRectF(scale * (size.width - side) * 0.5, scale * (size.height - side) * 0.5, scale * side,
                              scale * side)
                           .toAlignedRect()
                           .intersected(bitmap.rect());
    if (crop.isEmpty()) return image;
    auto cropped = ui::Image::fromQImage(bitmap.copy(crop), scale);
    return cropped ? cropped : image;
}

std::optional<std::string> PostThumbnail::encode(const std::shared_ptr<ui::Image>& image) {
    if (!image) return std::nullopt;
    const auto square = cropToSquare(image);
    QImage canvas(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must have finished with the canvas before
        // the canvas is saved.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        square->draw(painter, {0, 0, double(kSide), double(kSide)}, ui::Color::label());
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas.save(&buffer, "JPEG", kJpegQuality) || jpeg.isEmpty()) return std::nullopt;
    return jpeg.toBase64().toStdString();
}

std::optional<std::string> PostThumbnail::makeThumbnail(const std::optional<std::string>& data) {
    if (!data || data->empty()) return std::nullopt;
    return encode(ui::Image::fromData(QByteArray::fromStdString(*data)));
}
