#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/Records.h"
#include "platform/ui/graphics/Image.h"

namespace ui {
class CollectionView;
}

// The small preview kept with a saved or filed post: the centre square of the post's first
// picture, redrawn at 60 x 60 pixels, as the base64 text of a JPEG of quality 0.8.
class PostThumbnail {
public:
    PostThumbnail() = delete;

    static constexpr int kSide = 60;
    static constexpr int kJpegQuality = 80;  // of 100
    // Receives the thumbnail, or none when it could not be made.
    using Continuation = std::function<void(std::optional<std::string> thumbnail)>;

    // Makes the thumbnail of the first item and hands it to `continuation` exactly once: at once
    // from the first card's image while that card is loaded (or when there is nothing to fetch),
    // else after a data request for the item's preview (video) or file (photo), on the main queue.
    static void make(const std::vector<Media>& medias, ui::CollectionView* collectionView, Continuation continuation);

    // The centre square of the image's bitmap, keeping its scale; the image itself when it has
    // no bitmap (a drawing) or the crop yields nothing.
    static std::shared_ptr<ui::Image> cropToSquare(const std::shared_ptr<ui::Image>& image);
    // Centre square, redrawn at 60 x 60 at scale 1, JPEG, base64; none when encoding fails.
    static std::optional<std::string> encode(const std::shared_ptr<ui::Image>& image);
    // The thumbnail of downloaded bytes; none when they are not a picture. Callable off the main thread.
    static std::optional<std::string> makeThumbnail(const std::optional<std::string>& data);
};
