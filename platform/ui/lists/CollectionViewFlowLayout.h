#pragma once

#include <optional>
#include <vector>

#include "platform/ui/graphics/Geometry.h"
#include "platform/ui/lists/IndexPath.h"

namespace ui {

class CollectionView;

// Lines items up in rows (vertical scrolling) or columns (horizontal scrolling): each line holds
// as many items as fit across, spread evenly; a line with one item centres it. Item size, section
// insets and spacings are asked of the collection view's delegate where it answers, else taken
// from the layout's own values.
class CollectionViewFlowLayout {
public:
    enum class ScrollDirection { vertical, horizontal };
    // Every item's frame by section, and the size of the whole content.
    struct Frames {
        std::vector<std::vector<Rect>> items;
        Size contentSize;
    };

    virtual ~CollectionViewFlowLayout();

    ScrollDirection scrollDirection() const { return direction_; }
    void setScrollDirection(ScrollDirection direction);
    Size itemSize() const { return itemSize_; }
    void setItemSize(Size size);
    EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(EdgeInsets insets);
    // Between lines (rows or columns), and between items in a line.
    double minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(double spacing);
    double minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(double spacing);

    // Lays out the collection view's items for its current size.
    Frames layout(CollectionView& collectionView);

private:
    friend class CollectionView;
    void changed();
    CollectionView* collectionView_ = nullptr;
    ScrollDirection direction_ = ScrollDirection::vertical;
    Size itemSize_{50, 50};
    EdgeInsets sectionInset_;
    double lineSpacing_ = 10, interitemSpacing_ = 10;
};

}  // namespace ui
