#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/lists/CollectionViewCell.h"
#include "platform/ui/lists/CollectionViewFlowLayout.h"
#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/lists/ReusePool.h"
#include "platform/ui/lists/ScrollView.h"

namespace ui {

class CollectionView;

// Where a collection view's items come from.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual int numberOfItemsInSection(CollectionView& collectionView, int section) = 0;
    // Usually a cell from CollectionView::dequeueReusableCell, filled for the item.
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& collectionView,
                                                                       IndexPath indexPath) = 0;
};

// The collection view's delegate: the scroll view's calls (a flow-layout delegate adds its answers).
class CollectionViewDelegate : public virtual ScrollViewDelegate {
public:
    // Where the content rests after a new size has moved every item; `proposed` is the offset
    // it had. A delegate that pages by items answers the offset of its page.
    virtual Point targetContentOffsetForProposedContentOffset(CollectionView&, Point proposed) { return proposed; }
};

// The flow layout's questions; an empty answer leaves the layout's own value.
class CollectionViewDelegateFlowLayout : public virtual CollectionViewDelegate {
public:
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView&, CollectionViewFlowLayout&, IndexPath) {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&, int) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&, int) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&,
                                                                           int) {
        return std::nullopt;
    }
};

// A scroll view of items placed by a flow layout. Only the items on screen have cells
// ("loaded"); cells that scroll away are kept for reuse by their reuse identifier.
class CollectionView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>(const std::string& reuseIdentifier)>;

    explicit CollectionView(std::shared_ptr<CollectionViewFlowLayout> layout = std::make_shared<CollectionViewFlowLayout>());
    ~CollectionView() override;

    std::shared_ptr<CollectionViewFlowLayout> collectionViewLayout() const { return layout_; }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Also the scroll view's delegate; a flow-layout delegate is asked by the layout too.
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);
    std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }

    void registerCellFactory(std::string reuseIdentifier, CellFactory factory);
    template <class Cell>
    void registerClass(std::string reuseIdentifier) {
        registerCellFactory(std::move(reuseIdentifier),
                            [](const std::string& identifier) { return std::make_shared<Cell>(identifier); });
    }
    // A cell kept for reuse, or a new one from the registration; null when nothing is registered.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier, IndexPath indexPath);

    // Asks the data source and the layout for everything again.
    void reloadData();
    // The layout's values changed: items move, cells stay.
    void invalidateLayout();
    int numberOfSections() const { return static_cast<int>(frames_.items.size()); }
    int numberOfItemsInSection(int section) const;
    // The loaded cell of the item, or null when the item is not on screen.
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(IndexPath indexPath) const;
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    // A point in the collection view's own (content) coordinates.
    std::optional<IndexPath> indexPathForItemAtPoint(Point point) const;
    Rect frameForItemAtIndexPath(IndexPath indexPath) const;

    void layoutSubviews() override;
    const PropertyTable& properties() const override;

protected:
    void contentOffsetDidChange() override;

private:
    void applyLayout();
    void tile();
    void recycle(const std::shared_ptr<CollectionViewCell>& cell);

    std::shared_ptr<CollectionViewFlowLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    ReusePool<CollectionViewCell> cells_;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> loaded_;
    CollectionViewFlowLayout::Frames frames_;
    bool loadedOnce_ = false;
    Size laidOutSize_{-1, -1};
};

}  // namespace ui
