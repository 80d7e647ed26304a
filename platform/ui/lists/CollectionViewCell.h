#pragma once

#include "platform/ui/lists/ReusePool.h"

#include <memory>
#include <string>

#include "platform/ui/view/View.h"

namespace ui {

// One item of a collection view: a content view for the item's own views. Made by the
// collection view from a registered class and reused for other items.
class CollectionViewCell : public View {
public:
    explicit CollectionViewCell(std::string reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    View& contentView() { return *contentView_; }
    std::shared_ptr<View> contentViewHandle() const { return contentView_; }
    // Called before the collection view hands the cell out again for another item.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;

private:
    friend class CollectionView;
    friend class ReusePool<CollectionViewCell>;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
};

}  // namespace ui
