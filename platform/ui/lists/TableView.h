#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/lists/ContextualAction.h"
#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/lists/ReusePool.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/TableViewCell.h"

namespace ui {

class Button;
class TableView;

// Where a table's rows come from.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView& table, int section) = 0;
    // Usually a cell from TableView::dequeueReusableCell, filled for the row.
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath indexPath) = 0;
};

// What a table asks and tells about its rows, besides the scroll view's calls.
class TableViewDelegate : public virtual ScrollViewDelegate {
public:
    // Empty: the table's rowHeight.
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
    virtual void didSelectRowAtIndexPath(TableView&, IndexPath) {}
    // The actions revealed by dragging the row towards the leading edge; null for none.
    virtual std::shared_ptr<SwipeActionsConfiguration> trailingSwipeActionsConfigurationForRowAtIndexPath(TableView&,
                                                                                                        IndexPath) {
        return nullptr;
    }
};

// A vertical list of rows in sections. Only the rows on screen have cells ("loaded"); cells that
// scroll away are kept for reuse by their reuse identifier. A tap selects a row; a drag towards
// the leading edge reveals the row's trailing actions, and a drag across most of the row performs
// the first; on the desktop a secondary click offers the same actions as a menu.
class TableView : public ScrollView {
public:
    enum class Style { plain, insetGrouped };
    enum class SeparatorStyle { none, singleLine };
    enum class RowAnimation { none, automatic };
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& reuseIdentifier)>;

    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kRowAnimationDuration = 0.3;
    // Inset-grouped sections: side margins, the space around sections, corner radius.
    static constexpr double kInsetGroupedMargin = 20;
    static constexpr double kSectionSpacing = 20;
    static constexpr double kInsetGroupedCornerRadius = 10;
    // Swipe actions: the narrowest button, how fast a release opens or closes the row, how far
    // (a fraction of the row's width) a full swipe must go.
    static constexpr double kActionMinimumWidth = 74;
    static constexpr double kActionPadding = 15;
    static constexpr double kSwipeFlingVelocity = 300;
    static constexpr double kFullSwipeFraction = 0.6;
    static constexpr double kSwipeAnimationDuration = 0.25;

    explicit TableView(Style style = Style::plain);
    ~TableView() override;

    Style style() const { return style_; }
    // For tables made by name (storyboards); set before the rows load.
    void setStyle(Style style);
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    SeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(SeparatorStyle style);

    // Cells for the identifier are made by the factory (a registered class or a storyboard
    // prototype); a later registration replaces an earlier one.
    void registerCellFactory(std::string reuseIdentifier, CellFactory factory);
    template <class Cell>
    void registerClass(std::string reuseIdentifier) {
        registerCellFactory(std::move(reuseIdentifier),
                            [](const std::string& identifier) { return std::make_shared<Cell>(identifier); });
    }
    // A cell kept for reuse, or a new one from the registration; null when nothing is registered.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier, IndexPath indexPath);

    // Asks the data source for everything again; the loaded cells are reused.
    void reloadData();
    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    // The loaded cell of the row, or null when the row is not on screen.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    // A point in the table's own (content) coordinates.
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    Rect rectForRowAtIndexPath(IndexPath indexPath) const;

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(std::optional<IndexPath> indexPath, bool animated);
    void deselectRowAtIndexPath(IndexPath indexPath, bool animated);

    // The data source has already dropped the rows; the rows below close the gap.
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation animation);

    // The row whose trailing actions show, if any.
    std::optional<IndexPath> swipedRow() const;
    // The action buttons of the swiped row, outermost first.
    std::vector<std::shared_ptr<Button>> swipeActionButtons() const;

    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    bool contextMenuRequested(Point windowPoint) override;
    void layoutSubviews() override;
    const PropertyTable& properties() const override;

protected:
    void contentOffsetDidChange() override;

private:
    struct Section {
        double top = 0, bottom = 0;
        std::vector<double> rowTops, rowHeights;
    };
    struct Swipe;
    void loadGeometry();
    void tile();
    void placeLoadedCells();
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    void configureLook(TableViewCell& cell, IndexPath indexPath);
    std::shared_ptr<SwipeActionsConfiguration> trailingActions(IndexPath indexPath);
    bool shouldBeginSwipe(PanGestureRecognizer& pan);
    void handleSwipe(PanGestureRecognizer& pan);
    void setSwipeOffset(double offset);
    void settleSwipe(double offset, bool remove);
    void closeSwipe(bool animated);
    void perform(const std::shared_ptr<ContextualAction>& action, View& source);

    Style style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = kDefaultRowHeight;
    SeparatorStyle separatorStyle_ = SeparatorStyle::singleLine;
    ReusePool<TableViewCell> cells_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> loaded_;
    // Views fading out after a deletion.
    std::vector<std::shared_ptr<View>> leaving_;
    std::vector<Section> sections_;
    bool loadedOnce_ = false;
    double laidOutWidth_ = -1;
    std::optional<IndexPath> selected_, pressed_;
    std::shared_ptr<PanGestureRecognizer> swipePan_;
    int swipeTarget_ = 0;
    std::shared_ptr<Swipe> swipe_;
};

}  // namespace ui
