/*
 * Gives each cell one content view, added as a subview at construction and stretched over the
 * cell's bounds at every layout.
 */
#include "platform/ui/lists/CollectionViewCell.h"

namespace ui {

CollectionViewCell::CollectionViewCell(std::string reuseIdentifier)
    : reuseIdentifier_(std::move(reuseIdentifier)), contentView_(std::make_shared<View>()) {
    addSubview(contentView_);
}

void CollectionViewCell::layoutSubviews() {
    View::layoutSubviews();
    contentView_->setFrame({0, 0, bounds().width, bounds().height});
}

}  // namespace ui
