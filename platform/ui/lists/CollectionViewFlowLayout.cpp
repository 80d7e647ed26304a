/*
 * Turns the data source's counts and the delegate's sizes into one frame per item, stacking
 * sections along the scrolling axis. Each setter stores its value and goes through changed(),
 * which has the attached collection view lay out again. layout() reads the view's bounds, data
 * source and delegate afresh and keeps nothing between calls.
 */
#include "platform/ui/lists/CollectionViewFlowLayout.h"

#include <algorithm>

#include "platform/ui/lists/CollectionView.h"

namespace ui {

CollectionViewFlowLayout::~CollectionViewFlowLayout() = default;

void CollectionViewFlowLayout::changed() {
    // Null until a collection view is attached; until then the setters only store their values.
    if (collectionView_ != nullptr) collectionView_->invalidateLayout();
}

void CollectionViewFlowLayout::setScrollDirection(ScrollDirection direction) {
    direction_ = direction;
    changed();
}

void CollectionViewFlowLayout::setItemSize(Size size) {
    itemSize_ = size;
    changed();
}

void CollectionViewFlowLayout::setSectionInset(EdgeInsets insets) {
    sectionInset_ = insets;
    changed();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
    lineSpacing_ = spacing;
    changed();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
    interitemSpacing_ = spacing;
    changed();
}

// Works along two axes: "main" is the scrolling one, "cross" the other. Lines run across.
CollectionViewFlowLayout::Frames CollectionViewFlowLayout::layout(CollectionView& view) {
    Frames frames;
    auto source = view.dataSource();
    if (!source) return frames;
    // Null when there is no delegate or it is not a flow-layout one; the layout's own values then
    // hold.
    auto flow = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(view.delegate());
    const bool horizontal = direction_ == ScrollDirection::horizontal;
    const Size bounds = view.bounds().size();
    const double crossExtent = horizontal ? bounds.height : bounds.width;
    auto mainOf = [&](Size s) { return horizontal ? s.width : s.height; };
    auto crossOf = [&](Size s) { return horizontal ? s.height : s.width; };
    auto rect = [&](double main, double cross, Size s) {
        return horizontal ? Rect{main, cross, s.width, s.height} : Rect{cross, main, s.width, s.height};
    };

    double main = 0;
    const int sections = std::max(0, source->numberOfSectionsInCollectionView(view));
    for (int s = 0; s < sections; ++s) {
        const int count = std::max(0, source->numberOfItemsInSection(view, s));
        EdgeInsets inset = sectionInset_;
        double lineSpacing = lineSpacing_, interitem = interitemSpacing_;
        if (flow) {
            inset = flow->insetForSectionAtIndex(view, *this, s).value_or(inset);
            lineSpacing = flow->minimumLineSpacingForSectionAtIndex(view, *this, s).value_or(lineSpacing);
            interitem = flow->minimumInteritemSpacingForSectionAtIndex(view, *this, s).value_or(interitem);
        }
        // Sizes are gathered before lines are broken, since where a line ends depends on the items
        // that follow. Negative sizes count as zero.
        std::vector<Size> sizes;
        for (int i = 0; i < count; ++i) {
            Size size = itemSize_;
            if (flow) size = flow->sizeForItemAtIndexPath(view, *this, {s, i}).value_or(size);
            sizes.push_back({std::max(0.0, size.width), std::max(0.0, size.height)});
        }
        const double crossStart = horizontal ? inset.top : inset.left;
        const double available = crossExtent - crossStart - (horizontal ? inset.bottom : inset.right);
        main += horizontal ? inset.left : inset.top;
        std::vector<Rect> items(sizes.size());
        std::size_t first = 0;
        bool firstLine = true;
        while (first < sizes.size()) {
            // As many items as fit across, at least one.
            std::size_t end = first + 1;
            double used = crossOf(sizes[first]);
            // With 340 points available, items of 100 and a spacing of 10, the line grows 100,
            // 210, 320; a fourth item would need 430, so three fit.
            while (end < sizes.size() && used + interitem + crossOf(sizes[end]) <= available) {
                used += interitem + crossOf(sizes[end]);
                ++end;
            }
            if (!firstLine) main += lineSpacing;
            firstLine = false;
            double thickness = 0;
            for (std::size_t i = first; i < end; ++i) thickness = std::max(thickness, mainOf(sizes[i]));
            const std::size_t n = end - first;
            const bool lastLine = end == sizes.size();
            double gap = interitem, cross = crossStart;
            // A lone item is centred, on the last line too; one wider than the space overhangs
            // both sides equally.
            if (n == 1) {
                cross = crossStart + (available - crossOf(sizes[first])) / 2;
            } else if (!lastLine) {
                // Leftover space widens the gaps: (340 - 320) / 2 adds 10 to each, so they become
                // 20. The last line keeps the plain spacing, so its items pack from the start.
                gap = interitem + (available - used) / static_cast<double>(n - 1);
            }
            for (std::size_t i = first; i < end; ++i) {
                items[i] = rect(main + (thickness - mainOf(sizes[i])) / 2, cross, sizes[i]);
                cross += crossOf(sizes[i]) + gap;
            }
            main += thickness;
            first = end;
        }
        // An empty section still takes up both of its insets.
        main += horizontal ? inset.right : inset.bottom;
        frames.items.push_back(std::move(items));
    }
    // Across, the content is exactly as large as the view, so it overflows only along the
    // scrolling axis.
    frames.contentSize = horizontal ? Size{main, bounds.height} : Size{bounds.width, main};
    return frames;
}

}  // namespace ui
