#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/lists/CollectionViewCell.h"

// One item of a post as a rounded card: its preview fills the card and a "VIDEO" badge sits in
// the top-right corner for a video. Built in code; every configure sets all that it shows.
class MediaCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "MediaCell";

    explicit MediaCell(std::string reuseIdentifier = kReuseIdentifier);

    // Shows the badge for a video and loads the preview address into the image view over the
    // placeholder "post-placeholder"; returns at once.
    void configure(std::optional<bool> isVideo, const std::optional<std::string>& thumbnail);

    const std::shared_ptr<ui::View> containerView;
    const std::shared_ptr<ui::ImageView> imageView;
    const std::shared_ptr<ui::Label> videoBadge;

private:
    void setupLayout();
};
