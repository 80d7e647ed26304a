/*
 * Shows a grid of items with only the cells near the viewport loaded. The layout object computes
 * every item frame into frames_; tile() compares those frames with the visible bounds, recycles
 * cells that left and asks the data source for those that entered. Scrolling only tiles, a size
 * change recomputes the frames, and reloadData() starts over with fresh cells. Nothing is loaded
 * until a layout pass finds a data source, and loadedOnce_ guards the paths that need frames
 * before then.
 */
#include "platform/ui/lists/CollectionView.h"

#include <algorithm>
#include <set>

#include "platform/ui/view/Animation.h"

namespace ui {

CollectionView::CollectionView(std::shared_ptr<CollectionViewFlowLayout> layout) : layout_(std::move(layout)) {
    if (!layout_) layout_ = std::make_shared<CollectionViewFlowLayout>();
    // A raw back pointer, which the destructor must clear because the layout is shared and may
    // outlive the view.
    layout_->collectionView_ = this;
}

CollectionView::~CollectionView() {
    // The layout may since have been given to another collection view, whose pointer must stay.
    if (layout_->collectionView_ == this) layout_->collectionView_ = nullptr;
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
    delegate_ = delegate;
    // The base class keeps its own reference to the same object for scroll events; an expired
    // delegate gives it an empty one.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    setNeedsLayout();
}

void CollectionView::registerCellFactory(std::string reuseIdentifier, CellFactory factory) {
    cells_.registerFactory(std::move(reuseIdentifier), std::move(factory));
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& reuseIdentifier, IndexPath) {
    return cells_.dequeue(reuseIdentifier);
}

void CollectionView::recycle(const std::shared_ptr<CollectionViewCell>& cell) {
    cell->removeFromSuperview();
    cells_.keep(cell);
}

// Layout and loading.

void CollectionView::applyLayout() {
    frames_ = layout_->layout(*this);
    // Set before the content size, so that a tile() triggered by the new size already works with
    // the new frames.
    loadedOnce_ = true;
    // Remembered so that layoutSubviews() can tell a resize from a mere scroll.
    laidOutSize_ = bounds().size();
    setContentSize(frames_.contentSize);
}

void CollectionView::reloadData() {
    // Every cell is returned to the pool first, so tile() can get them back through dequeueing and
    // the data source fills them again.
    for (auto& [ip, cell] : loaded_) recycle(cell);
    loaded_.clear();
    applyLayout();
    const Point max = maximumContentOffset();
    const Point now = contentOffset();
    // Shorter content could leave the view scrolled past its end: at offset 450 with a new maximum
    // of 200, it moves to 200. Negative offsets are left alone.
    if (now.x > max.x || now.y > max.y) setContentOffset({std::min(now.x, max.x), std::min(now.y, max.y)});
    tile();
}

void CollectionView::invalidateLayout() {
    // Before the first load there are no frames to renew; the first load computes them with the
    // current layout values.
    if (!loadedOnce_) return;
    applyLayout();
    // The item counts are unchanged, so every loaded cell keeps its item and moves.
    performWithoutAnimation([this] {
        for (auto& [ip, cell] : loaded_) cell->setFrame(frameForItemAtIndexPath(ip));
    });
    tile();
}

int CollectionView::numberOfItemsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(frames_.items[static_cast<std::size_t>(section)].size());
}

Rect CollectionView::frameForItemAtIndexPath(IndexPath ip) const {
    // An unknown path gives an empty rectangle, and the count is 0 for an invalid section, so
    // neither index is used out of range.
    if (ip.item() < 0 || ip.item() >= numberOfItemsInSection(ip.section)) return {};
    return frames_.items[static_cast<std::size_t>(ip.section)][static_cast<std::size_t>(ip.item())];
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) const {
    // A linear search; where frames overlap, the lowest section and item wins.
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto& items = frames_.items[static_cast<std::size_t>(s)];
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].contains(p)) return IndexPath::forItem(static_cast<int>(i), s);
        }
    }
    return std::nullopt;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(IndexPath ip) const {
    // Null means the item is not loaded, which includes existing items outside the viewport.
    auto it = loaded_.find(ip);
    return it == loaded_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    for (const auto& [ip, cell] : loaded_) cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> items;
    for (const auto& [ip, cell] : loaded_) items.push_back(ip);
    return items;
}

void CollectionView::tile() {
    if (!loadedOnce_) return;
    auto source = dataSource();
    const Rect visible = bounds();
    std::set<IndexPath> wanted;
    // Without a source or a visible area nothing is wanted, so all loaded cells are recycled
    // below.
    if (source && !visible.isEmpty()) {
        for (int s = 0; s < numberOfSections(); ++s) {
            const auto& items = frames_.items[static_cast<std::size_t>(s)];
            for (std::size_t i = 0; i < items.size(); ++i) {
                const Rect& f = items[i];
                // The comparisons are strict, so an item that only touches the edge is not loaded:
                // with the viewport starting at 100, one ending at 100 stays out.
                if (f.maxX() > visible.x && f.x < visible.maxX() && f.maxY() > visible.y && f.y < visible.maxY()) {
                    wanted.insert(IndexPath::forItem(static_cast<int>(i), s));
                }
            }
        }
    }
    // Leaving cells are recycled before new ones are requested, so a scroll can reuse them
    // straight away.
    for (auto it = loaded_.begin(); it != loaded_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        recycle(it->second);
        it = loaded_.erase(it);
    }
    for (const IndexPath& ip : wanted) {
        if (loaded_.count(ip)) continue;
        // The source cannot be null here, because paths are wanted only when there is one.
        auto cell = source->cellForItemAtIndexPath(*this, ip);
        // A null cell leaves the item unloaded, and the next tile() asks for it again.
        if (!cell) continue;
        // A reused cell still has its old frame; inside a running animation it would otherwise
        // slide in from there.
        performWithoutAnimation([&] { cell->setFrame(frameForItemAtIndexPath(ip)); });
        // Index 0 places cells before the other subviews, such as any the scroll view adds itself.
        insertSubview(cell, 0);
        loaded_[ip] = cell;
    }
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (!loadedOnce_) {
        // Without a data source the first load waits; setDataSource() requests the layout pass
        // that retries it.
        if (dataSource()) reloadData();
        return;
    }
    // Only the size is compared, since the origin of the bounds moves with scrolling.
    if (bounds().size() != laidOutSize_) {
        invalidateLayout();
        if (auto d = delegate()) {
            // Asked after the new frames are in place, so the delegate can keep the same item in
            // view when the item sizes have changed.
            const Point target = d->targetContentOffsetForProposedContentOffset(*this, contentOffset());
            if (target != contentOffset()) setContentOffset(target);
        }
    }
    tile();
}

void CollectionView::contentOffsetDidChange() { tile(); }

// Properties by name; the layout's values are set through the view that owns it.

const PropertyTable& CollectionView::properties() const {
    // Built once and shared by all collection views, with the scroll view's table as its parent.
    // The accessors therefore take the view as an argument instead of capturing one.
    static const PropertyTable table = [] {
        PropertyTable t(&ScrollView::scrollViewProperties());
        // The cast relies on the table being used only with the collection view that returned it.
        auto layout = [](const View& v) { return static_cast<const CollectionView&>(v).collectionViewLayout(); };
        t.add(
            "scrollDirection",
            [layout](const View& v) {
                const bool h = layout(v)->scrollDirection() == CollectionViewFlowLayout::ScrollDirection::horizontal;
                return PropertyValue(std::string(h ? "horizontal" : "vertical"));
            },
            [layout](View& v, const PropertyValue& value) {
                auto* s = std::get_if<std::string>(&value);
                // A wrong type or an unknown word returns false and leaves the layout untouched;
                // the setters below refuse a wrong type the same way.
                if (s == nullptr || (*s != "horizontal" && *s != "vertical")) return false;
                layout(v)->setScrollDirection(*s == "horizontal" ? CollectionViewFlowLayout::ScrollDirection::horizontal
                                                                 : CollectionViewFlowLayout::ScrollDirection::vertical);
                return true;
            });
        t.add(
            "itemSize", [layout](const View& v) { return PropertyValue(layout(v)->itemSize()); },
            [layout](View& v, const PropertyValue& value) {
                auto* s = std::get_if<Size>(&value);
                if (s) layout(v)->setItemSize(*s);
                return s != nullptr;
            });
        t.add(
            "minimumLineSpacing", [layout](const View& v) { return PropertyValue(layout(v)->minimumLineSpacing()); },
            [layout](View& v, const PropertyValue& value) {
                auto n = numberFrom(value);
                if (n) layout(v)->setMinimumLineSpacing(*n);
                return n.has_value();
            });
        t.add(
            "minimumInteritemSpacing",
            [layout](const View& v) { return PropertyValue(layout(v)->minimumInteritemSpacing()); },
            [layout](View& v, const PropertyValue& value) {
                auto n = numberFrom(value);
                if (n) layout(v)->setMinimumInteritemSpacing(*n);
                return n.has_value();
            });
        return t;
    }();
    return table;
}

}  // namespace ui
