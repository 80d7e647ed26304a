/*
 * Shows a data source's rows in a scrolling list, keeping cells just for the rows in view and
 * handling selection, deletion and swipe actions. Counts and heights are read in one go into
 * cached section geometry, and hit tests, cell frames and tiling work from that cache, so changed
 * data has to come through a reload or a deletion. Each change of offset or size leads to a tiling
 * pass, which recycles cells that left the view and loads those that entered it. One swipe record
 * at most is current, and pans, animations and action completions compare against it to see
 * whether they still apply. Deleted cells wait in a separate list until their fade ends.
 */
#include "platform/ui/lists/TableView.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/ui/controls/Button.h"
#include "platform/ui/lists/ContextMenu.h"
#include "platform/ui/view/Animation.h"

namespace ui {
namespace {
Color groupedBackground() { return Color::dynamic(Color::rgb(0xF2F2F7), Color::rgb(0x000000), Color::rgb(0x1C1C1E)); }
Color groupedCellBackground() { return Color::dynamic(Color::rgb(0xFFFFFF), Color::rgb(0x1C1C1E), Color::rgb(0x2C2C2E)); }
}  // namespace

// The row whose trailing actions show: its cell slides towards the leading edge over the actions.
struct TableView::Swipe {
    IndexPath row;
    // Kept so that closing can compare it with the cell now loaded for the row, which may be a
    // different one by then.
    std::shared_ptr<TableViewCell> cell;
    // Held for the whole swipe: the buttons keep weak references to their actions and rely on this
    // one.
    std::shared_ptr<SwipeActionsConfiguration> configuration;
    std::shared_ptr<View> actionsView;
    std::vector<std::shared_ptr<Button>> buttons;  // outermost first
    // Runs parallel to the buttons: the width at one index belongs to the button at the same
    // index.
    std::vector<double> widths;
    double offset = 0;  // ≤ 0: how far the cell has moved
    // The offset and the pan's translation at the moment the pan began. Dragging adds their
    // difference, so an open row is picked up where it stands without a jump.
    double startOffset = 0, baseline = 0;
    // Closing means that the view goes away when the running animation ends, unless a new pan
    // takes the row over. Performing blocks drags and a second action.
    bool closing = false, performing = false;

    double actionsWidth() const {
        double w = 0;
        for (double x : widths) w += x;
        return w;
    }
};

TableView::TableView(Style style) : style_(style) {
    setBackgroundColor(style == Style::plain ? Color::systemBackground() : groupedBackground());
    setAlwaysBounceVertical(true);
    swipePan_ = std::make_shared<PanGestureRecognizer>();
    // The table owns the recognizer, so the raw pointer lives as long as the callbacks can run.
    swipePan_->shouldBegin = [this](GestureRecognizer& g) {
        return shouldBeginSwipe(static_cast<PanGestureRecognizer&>(g));
    };
    // The returned handle is what the destructor needs to remove this target again.
    swipeTarget_ =
        swipePan_->addTarget([this](GestureRecognizer& g) { handleSwipe(static_cast<PanGestureRecognizer&>(g)); });
    addGestureRecognizer(swipePan_);
}

TableView::~TableView() {
    // A recognizer kept alive by a running touch sequence must not call back into a gone table.
    swipePan_->shouldBegin = nullptr;
    swipePan_->removeTarget(swipeTarget_);
}

void TableView::setStyle(Style style) {
    if (style == style_) return;
    style_ = style;
    setBackgroundColor(style == Style::plain ? Color::systemBackground() : groupedBackground());
    // Section spacing is part of the cached geometry and the side margin part of each cell's
    // frame, so a new style needs a reload. Before the first load there is nothing to rebuild.
    if (loadedOnce_) reloadData();
}

// Only asks for layout, which does the first load. A table that is already loaded keeps its old
// counts until reloadData is called.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    delegate_ = delegate;
    // The delegate is stored twice: here for heights, selection and swipe actions, and in the base
    // class for the scrolling calls. Both references are weak, so the caller must keep the object
    // alive.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    setNeedsLayout();
}

void TableView::setRowHeight(double height) {
    rowHeight_ = height;
    if (loadedOnce_) reloadData();
}

void TableView::setSeparatorStyle(SeparatorStyle style) {
    separatorStyle_ = style;
    // Only loaded cells need the change now; others get the current style when tile loads them.
    for (auto& [ip, cell] : loaded_) configureLook(*cell, ip);
}

// Cells.

void TableView::registerCellFactory(std::string reuseIdentifier, CellFactory factory) {
    cells_.registerFactory(std::move(reuseIdentifier), std::move(factory));
}

// The index path is ignored, because tile sets the frame and the look that depend on the position
// after the data source returns the cell.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier, IndexPath) {
    return cells_.dequeue(reuseIdentifier);
}

// Returns a cell to the reuse pool. It does not touch loaded_ or leaving_, so the caller has to
// drop its own entry.
void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    // A deleted cell arrives here faded to zero and would be invisible when reused. Animation is
    // off because recycling can happen inside an animation block.
    performWithoutAnimation([&] { cell->setAlpha(1); });
    cell->setHighlighted(false, false);
    cells_.keep(cell);
}

void TableView::configureLook(TableViewCell& cell, IndexPath ip) {
    // Depends on the cached row count, so the geometry must be current before a cell is styled.
    const bool last = ip.row + 1 == numberOfRowsInSection(ip.section);
    cell.setSeparatorVisible(separatorStyle_ == SeparatorStyle::singleLine && !(style_ == Style::insetGrouped && last));
    // A background the cell already has is kept, so a data source can choose its own.
    if (!cell.backgroundColor()) {
        cell.setBackgroundColor(style_ == Style::plain ? Color::systemBackground() : groupedCellBackground());
    }
    if (style_ != Style::insetGrouped) return;
    // In a section of three rows the first gets the top corners, the middle none and the last the
    // bottom ones; a single row gets all four.
    unsigned corners = 0;
    if (ip.row == 0) corners |= kMinXMinYCorner | kMaxXMinYCorner;
    if (last) corners |= kMinXMaxYCorner | kMaxXMaxYCorner;
    // The square case is written out too, because a reused cell may still carry the rounding of
    // its former position.
    cell.setCornerRadius(corners ? kInsetGroupedCornerRadius : 0);
    cell.layer().setMaskedCorners(corners ? corners : kAllCorners);
    cell.setClipsToBounds(true);
}

// Geometry.

void TableView::loadGeometry() {
    // Asks for every count and height up front. Anything that needs the old positions, such as the
    // start frames of a deletion, must be read before this call.
    sections_.clear();
    auto source = dataSource();
    auto del = delegate();
    // Without a source the count is zero, so the loop below does not touch the null pointer. A
    // negative count is taken as zero as well.
    const int count = source ? std::max(0, source->numberOfSectionsInTableView(*this)) : 0;
    const double spacing = style_ == Style::insetGrouped ? kSectionSpacing : 0;
    double y = spacing;
    for (int s = 0; s < count; ++s) {
        Section section;
        section.top = y;
        const int rows = std::max(0, source->numberOfRowsInSection(*this, s));
        double rowY = 0;
        for (int r = 0; r < rows; ++r) {
            double h = rowHeight_;
            if (del) {
                // A row the delegate gives no height for uses the table's row height, and a
                // negative answer becomes zero.
                if (auto asked = del->heightForRowAtIndexPath(*this, {s, r})) h = std::max(0.0, *asked);
            }
            // Row tops are relative to the section's top. Heights 44, 60 and 44 give tops 0, 44
            // and 104.
            section.rowTops.push_back(rowY);
            section.rowHeights.push_back(h);
            rowY += h;
        }
        section.bottom = y + rowY;
        y = section.bottom + spacing;
        sections_.push_back(std::move(section));
    }
    loadedOnce_ = true;
    laidOutWidth_ = bounds().width;
    // The height includes the spacing after the last section. With no sections it is zero, not the
    // leading spacing.
    setContentSize({bounds().width, count > 0 ? y : 0});
}

int TableView::numberOfRowsInSection(int section) const {
    // A section out of range has no rows, which lets callers check any index path against this
    // count alone.
    if (section < 0 || section >= numberOfSections()) return 0;
    return static_cast<int>(sections_[static_cast<std::size_t>(section)].rowTops.size());
}

Rect TableView::rectForRowAtIndexPath(IndexPath ip) const {
    // A path outside the geometry gives an empty rectangle.
    if (ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section)) return {};
    const Section& s = sections_[static_cast<std::size_t>(ip.section)];
    const double margin = style_ == Style::insetGrouped ? kInsetGroupedMargin : 0;
    const auto r = static_cast<std::size_t>(ip.row);
    // The width comes from the current bounds, so a resize needs new frames but no new geometry.
    // It stops at zero when the view is narrower than its two margins.
    return {margin, s.top + s.rowTops[r], std::max(0.0, bounds().width - 2 * margin), s.rowHeights[r]};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    for (int si = 0; si < numberOfSections(); ++si) {
        const Section& s = sections_[static_cast<std::size_t>(si)];
        // The bottom edge is excluded, so a point on the border of two touching sections belongs
        // to the lower one, and an empty section matches nothing.
        if (p.y < s.top || p.y >= s.bottom) continue;
        const double local = p.y - s.top;
        // Finds the first row that starts after the point; the row before it holds the point. With
        // tops 0, 44 and 88, a point at 50 finds index 2 and so gives row 1. A row of zero height
        // shares its top with the next row, and the later one wins.
        auto it = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), local);
        if (it == s.rowTops.begin()) return std::nullopt;
        const IndexPath ip{si, static_cast<int>(it - s.rowTops.begin()) - 1};
        const Rect r = rectForRowAtIndexPath(ip);
        // The margins beside inset rows belong to no row.
        if (p.x < r.x || p.x >= r.maxX()) return std::nullopt;
        return ip;
    }
    return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath ip) const {
    // Null means the row has no cell at the moment, not that the row does not exist.
    auto it = loaded_.find(ip);
    return it == loaded_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (const auto& [ip, cell] : loaded_) cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> rows;
    for (const auto& [ip, cell] : loaded_) rows.push_back(ip);
    return rows;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (const auto& [ip, c] : loaded_) {
        // Compared by identity, since a cell does not know its row.
        if (c.get() == &cell) return ip;
    }
    return std::nullopt;
}

// Loading: cells for the rows that meet the visible rectangle, and no others.

void TableView::reloadData() {
    // Comes first because putting the swiped cell back needs the old geometry and the old entry in
    // loaded_.
    closeSwipe(false);
    // Cells still fading from a deletion are recycled early. Clearing the list tells that
    // animation's completion that they are already dealt with.
    for (auto& v : leaving_) {
        if (auto cell = std::dynamic_pointer_cast<TableViewCell>(v)) {
            recycle(cell);
        } else {
            v->removeFromSuperview();
        }
    }
    leaving_.clear();
    for (auto& [ip, cell] : loaded_) recycle(cell);
    loaded_.clear();
    pressed_.reset();
    loadGeometry();
    // The selection survives by position, not by content. Row 4 stays selected while the section
    // has at least five rows and is dropped when it has four.
    if (selected_ && selected_->row >= numberOfRowsInSection(selected_->section)) selected_.reset();
    // The content may have become shorter than the current offset, which would leave the view past
    // its end.
    const Point max = maximumContentOffset();
    if (contentOffset().y > max.y) setContentOffset({contentOffset().x, max.y});
    tile();
}

// Works out which rows meet the bounds, recycles loaded cells outside that set and loads the
// missing ones. Calling it again with nothing changed asks for no cell that is already loaded.
void TableView::tile() {
    if (!loadedOnce_) return;
    auto source = dataSource();
    const Rect visible = bounds();
    std::set<IndexPath> wanted;
    if (source && visible.height > 0) {
        for (int si = 0; si < numberOfSections(); ++si) {
            const Section& s = sections_[static_cast<std::size_t>(si)];
            if (s.bottom <= visible.y || s.top >= visible.maxY()) continue;
            for (std::size_t r = 0; r < s.rowTops.size(); ++r) {
                const double top = s.top + s.rowTops[r], bottom = top + s.rowHeights[r];
                // A row that merely touches the edge is not wanted, and neither is one of zero
                // height.
                if (bottom > visible.y && top < visible.maxY() && s.rowHeights[r] > 0) wanted.insert({si, static_cast<int>(r)});
            }
        }
    }
    // Recycling runs before loading so that the cells freed here can be dequeued for the rows that
    // come in.
    for (auto it = loaded_.begin(); it != loaded_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        // The swipe has to end while its cell is still loaded; otherwise its actions view would
        // stay behind without a row.
        if (swipe_ && swipe_->row == it->first) closeSwipe(false);
        recycle(it->second);
        it = loaded_.erase(it);
    }
    for (const IndexPath& ip : wanted) {
        if (loaded_.count(ip)) continue;
        auto cell = source->cellForRowAtIndexPath(*this, ip);
        // A row without a cell stays unloaded, so the next pass asks for it again.
        if (!cell) continue;
        // Tiling can run inside an animation block, as when a deletion moves the offset, and a new
        // cell must not fly in from its previous frame.
        performWithoutAnimation([&] {
            cell->setFrame(rectForRowAtIndexPath(ip));
            configureLook(*cell, ip);
            cell->setSelected(selected_ == ip, false);
        });
        // Index 0 puts new rows at the back, beneath the subviews already there.
        insertSubview(cell, 0);
        loaded_[ip] = cell;
    }
}

void TableView::placeLoadedCells() {
    for (auto& [ip, cell] : loaded_) {
        // The swiped cell is shifted from its row's rectangle, and setSwipeOffset looks after its
        // frame.
        if (swipe_ && swipe_->row == ip) continue;
        cell->setFrame(rectForRowAtIndexPath(ip));
    }
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The first load waits for a layout pass with a data source, so the bounds are used as they
    // are by then.
    if (!loadedOnce_) {
        if (dataSource()) reloadData();
        return;
    }
    // A new width changes frames but not row positions: heights are not asked for again. The swipe
    // closes first because placeLoadedCells would skip its row.
    if (bounds().width != laidOutWidth_) {
        laidOutWidth_ = bounds().width;
        setContentSize({bounds().width, contentSize().height});
        closeSwipe(false);
        placeLoadedCells();
    }
    tile();
}

void TableView::contentOffsetDidChange() {
    // Only a drag closes an open row; an offset set by code leaves it open. The closing check
    // keeps each further move from starting the animation again.
    if (swipe_ && !swipe_->closing && isDragging()) closeSwipe(true);
    tile();
}

// Selection.

void TableView::selectRowAtIndexPath(std::optional<IndexPath> ip, bool animated) {
    if (selected_ && selected_ != ip) {
        if (auto cell = cellForRowAtIndexPath(*selected_)) cell->setSelected(false, animated);
    }
    // Recorded even when the row has no cell, since tile applies the selected look once it comes
    // into view. The delegate is not told; only a tap does that.
    selected_ = ip;
    if (ip) {
        if (auto cell = cellForRowAtIndexPath(*ip)) cell->setSelected(true, animated);
    }
}

void TableView::deselectRowAtIndexPath(IndexPath ip, bool animated) {
    // The record is cleared only if it names this row, but the cell loses its selected look either
    // way.
    if (selected_ == ip) selected_.reset();
    if (auto cell = cellForRowAtIndexPath(ip)) cell->setSelected(false, animated);
}

void TableView::touchesBegan(const Touch& touch) {
    pressed_.reset();
    // A touch that stops the list or closes an open row does only that.
    if (isDecelerating()) return;
    if (swipe_ && !swipe_->closing) {
        closeSwipe(true);
        return;
    }
    // Row rectangles are in content coordinates, so the touch is converted from the window first.
    pressed_ = indexPathForRowAtPoint(convertPointFrom(touch.locationInWindow, nullptr));
    if (!pressed_) return;
    if (auto cell = cellForRowAtIndexPath(*pressed_)) cell->setHighlighted(true, false);
}

void TableView::touchesEnded(const Touch& touch) {
    if (!pressed_) return;
    // Copied because the record is cleared before anything else can act on it.
    const IndexPath ip = *pressed_;
    pressed_.reset();
    auto cell = cellForRowAtIndexPath(ip);
    if (cell) cell->setHighlighted(false, false);
    // Lifting the finger over another row, or over none, chooses nothing.
    if (indexPathForRowAtPoint(convertPointFrom(touch.locationInWindow, nullptr)) != ip) return;
    if (cell && cell->selectionStyle() == TableViewCell::SelectionStyle::none) {
        // Such rows show no selected look but are still chosen.
        selected_ = ip;
    } else {
        selectRowAtIndexPath(ip, false);
    }
    // Called last, when the table's own state is settled, because the delegate may reload or
    // delete rows from here.
    if (auto del = delegate()) del->didSelectRowAtIndexPath(*this, ip);
}

void TableView::touchesCancelled(const Touch&) {
    if (!pressed_) return;
    if (auto cell = cellForRowAtIndexPath(*pressed_)) cell->setHighlighted(false, false);
    pressed_.reset();
}

// Deleting rows: the remaining cells move to their new places while the deleted ones fade.

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, RowAnimation animation) {
    auto source = dataSource();
    // Being a set, it drops duplicates, and paths out of range are left out, so its size matches
    // the rows really removed.
    std::set<IndexPath> gone;
    for (const auto& ip : indexPaths) {
        if (ip.row >= 0 && ip.row < numberOfRowsInSection(ip.section)) gone.insert(ip);
    }
    // A data source that does not match the deletion gets a full reload instead.
    bool consistent = source && source->numberOfSectionsInTableView(*this) == numberOfSections();
    // The data source must already reflect the deletion: if two of five rows go, it has to report
    // three by now.
    for (int s = 0; consistent && s < numberOfSections(); ++s) {
        const auto removed = std::count_if(gone.begin(), gone.end(), [s](const IndexPath& g) { return g.section == s; });
        consistent = source->numberOfRowsInSection(*this, s) == numberOfRowsInSection(s) - removed;
    }
    if (!consistent) {
        reloadData();
        return;
    }
    // Maps an old path to its new one by counting the deleted rows above it in the same section.
    // With rows 1 and 3 gone, row 4 becomes row 2.
    auto shifted = [&](IndexPath ip) {
        const auto before = std::count_if(gone.begin(), gone.end(),
                                          [&](const IndexPath& g) { return g.section == ip.section && g.row < ip.row; });
        return IndexPath{ip.section, ip.row - static_cast<int>(before)};
    };
    std::vector<std::shared_ptr<View>> dying;
    if (swipe_) {
        // The actions view of a deleted row fades along with its cell. Dropping the record also
        // makes any pending settle animation or action completion leave the table alone.
        if (gone.count(swipe_->row)) {
            dying.push_back(swipe_->actionsView);
            swipe_.reset();
        } else {
            closeSwipe(false);
        }
    }
    // Surviving cells keep their content and are filed under their new paths, so the data source
    // is not asked for them again.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
    for (auto& [ip, cell] : loaded_) {
        if (gone.count(ip)) {
            dying.push_back(cell);
        } else {
            kept[shifted(ip)] = cell;
        }
    }
    loaded_ = std::move(kept);
    if (selected_) selected_ = gone.count(*selected_) ? std::nullopt : std::optional(shifted(*selected_));
    pressed_.reset();

    // Where each row of the new list stood before, for cells that come into view.
    std::map<IndexPath, Rect> oldRects;
    // Must run before loadGeometry, which replaces the positions read here.
    for (int s = 0; s < numberOfSections(); ++s) {
        for (int r = 0; r < numberOfRowsInSection(s); ++r) {
            if (!gone.count({s, r})) oldRects[shifted({s, r})] = rectForRowAtIndexPath({s, r});
        }
    }
    loadGeometry();
    // Without a host the deletion is applied at once.
    const bool animated = animation != RowAnimation::none && host() != nullptr;
    if (!animated) {
        for (auto& v : dying) {
            if (auto cell = std::dynamic_pointer_cast<TableViewCell>(v)) {
                recycle(cell);
            } else {
                v->removeFromSuperview();
            }
        }
        placeLoadedCells();
        if (contentOffset().y > maximumContentOffset().y) setContentOffset({contentOffset().x, maximumContentOffset().y});
        tile();
        return;
    }
    // Tells the cells that survived from those tile is about to load into the freed space.
    const auto before = loaded_;
    tile();
    performWithoutAnimation([&] {
        for (auto& [ip, cell] : loaded_) {
            // A newly loaded cell starts where its row used to be, so it slides in with the
            // others. In a plain list of 44-point rows with row 2 deleted, old row 11 starts at
            // 484 and moves to 440 as row 10.
            if (!before.count(ip)) cell->setFrame(oldRects.count(ip) ? oldRects[ip] : rectForRowAtIndexPath(ip));
            // Styled again for all cells, since a deletion can make another row the first or last
            // of its section.
            configureLook(*cell, ip);
        }
    });
    // These views are no longer in loaded_ but still on screen; this list lets reloadData find
    // them.
    leaving_.insert(leaving_.end(), dying.begin(), dying.end());
    std::weak_ptr<View> weak = weak_from_this();
    animate(
        kRowAnimationDuration, 0, TimingCurve::easeInOut(),
        [&] {
            placeLoadedCells();
            for (auto& v : dying) v->setAlpha(0);
            const Point max = maximumContentOffset();
            // Clamped inside the block so that the scroll back from beyond the new end runs
            // together with the row movement.
            if (contentOffset().y > max.y) setContentOffset({contentOffset().x, max.y});
        },
        [weak, dying](bool) {
            auto self = std::static_pointer_cast<TableView>(weak.lock());
            if (!self) return;
            for (const auto& v : dying) {
                auto it = std::find(self->leaving_.begin(), self->leaving_.end(), v);
                // Already taken care of by a reload during the fade. Recycling it again could pull
                // a reused cell out of its new row.
                if (it == self->leaving_.end()) continue;
                self->leaving_.erase(it);
                if (auto cell = std::dynamic_pointer_cast<TableViewCell>(v)) {
                    self->recycle(cell);
                } else {
                    v->removeFromSuperview();
                }
            }
        });
}

// Swipe actions.

std::shared_ptr<SwipeActionsConfiguration> TableView::trailingActions(IndexPath ip) {
    auto del = delegate();
    if (!del) return nullptr;
    auto configuration = del->trailingSwipeActionsConfigurationForRowAtIndexPath(*this, ip);
    // An empty configuration counts as none, so callers need only test for null.
    if (!configuration || configuration->actions().empty()) return nullptr;
    return configuration;
}

std::optional<IndexPath> TableView::swipedRow() const {
    // A row on its way back counts as closed, though its views still exist.
    if (!swipe_ || swipe_->closing) return std::nullopt;
    return swipe_->row;
}

std::vector<std::shared_ptr<Button>> TableView::swipeActionButtons() const {
    if (!swipe_) return {};
    return swipe_->buttons;
}

bool TableView::shouldBeginSwipe(PanGestureRecognizer& pan) {
    const Point t = pan.translationInView(this);
    // The movement must be more horizontal than vertical; an exact diagonal is not taken as a
    // swipe.
    if (std::fabs(t.x) <= std::fabs(t.y)) return false;
    const Point now = pan.locationInView(this);
    // Taking the translation off gives the point where the finger went down. At (200, 110) after
    // moving (-30, -4), that is (230, 114).
    const auto row = indexPathForRowAtPoint({now.x - t.x, now.y - t.y});
    if (!row || !cellForRowAtIndexPath(*row)) return false;
    // An open row can be dragged either way, whereas a closed one starts only towards the left and
    // only if it has actions.
    if (swipe_ && swipe_->row == *row) return true;
    return t.x < 0 && trailingActions(*row) != nullptr;
}

void TableView::handleSwipe(PanGestureRecognizer& pan) {
    using State = GestureRecognizer::State;
    const Point t = pan.translationInView(this);
    switch (pan.state()) {
        case State::began: {
            const Point now = pan.locationInView(this);
            // The same start point that shouldBeginSwipe tested, which is why a row is expected
            // here.
            const IndexPath row = *indexPathForRowAtPoint({now.x - t.x, now.y - t.y});
            if (swipe_ && swipe_->row != row) closeSwipe(false);
            if (!swipe_) {
                auto swipe = std::make_shared<Swipe>();
                swipe->row = row;
                swipe->cell = cellForRowAtIndexPath(row);
                swipe->configuration = trailingActions(row);
                // No swipe is recorded in this case, and the later states of the pan return early
                // on that.
                if (!swipe->configuration) return;
                swipe->actionsView = std::make_shared<View>();
                swipe->actionsView->setClipsToBounds(true);
                swipe->actionsView->setAccessibilityIdentifier("swipeActions");
                for (const auto& action : swipe->configuration->actions()) {
                    auto button = std::make_shared<Button>(Button::Type::custom);
                    button->setTitle(action->title());
                    button->setTitleColor(Color::white());
                    button->setTitleFont(Font::system(15, Font::medium));
                    button->setBackgroundColor(action->backgroundColor());
                    if (action->image()) {
                        button->setImage(action->image()->withRenderingMode(Image::RenderingMode::alwaysTemplate));
                        button->setTintColor(Color::white());
                    }
                    // The table owns the button through the swipe, so strong references to the
                    // table here would form a cycle. The raw button pointer is used only while
                    // that button handles its own event.
                    std::weak_ptr<ContextualAction> weakAction = action;
                    button->addAction(ControlEvent::touchUpInside, [weak = weak_from_this(), weakAction, b = button.get()] {
                        auto self = std::static_pointer_cast<TableView>(weak.lock());
                        if (auto a = weakAction.lock(); a && self) self->perform(a, *b);
                    });
                    swipe->widths.push_back(std::max(kActionMinimumWidth, button->intrinsicContentSize().width + 2 * kActionPadding));
                    swipe->actionsView->addSubview(button);
                    swipe->buttons.push_back(std::move(button));
                }
                // Inserting at the cell's own index pushes the cell one place up, so the actions
                // lie directly behind it.
                const auto& subs = subviews();
                const auto at = std::find(subs.begin(), subs.end(), std::static_pointer_cast<View>(swipe->cell));
                insertSubview(swipe->actionsView, static_cast<std::size_t>(at - subs.begin()));
                swipe_ = std::move(swipe);
            }
            // Picking up a row that is sliding shut cancels the removal waiting at the end of that
            // animation.
            swipe_->closing = false;
            swipe_->startOffset = swipe_->offset;
            swipe_->baseline = t.x;
            break;
        }
        case State::changed: {
            if (!swipe_ || swipe_->performing) return;
            const double width = rectForRowAtIndexPath(swipe_->row).width;
            const double actions = swipe_->actionsWidth();
            // Counts how much of the actions shows, as a positive number. Started at offset -80
            // with baseline -10, a translation of -30 gives -(-80 - 30 + 10) = 100.
            double revealed = -(swipe_->startOffset + t.x - swipe_->baseline);
            revealed = std::max(0.0, revealed);
            // Past the buttons the row follows the finger only for a full swipe; else it resists.
            if (revealed > actions && !swipe_->configuration->performsFirstActionWithFullSwipe()) {
                // Only a quarter of the extra distance counts. With 160 points of buttons and the
                // finger at 200, the row stops at 170.
                revealed = actions + (revealed - actions) / 4;
            }
            // The row tracks the finger directly and moves no further than its own width.
            performWithoutAnimation([&] { setSwipeOffset(-std::min(revealed, width)); });
            break;
        }
        case State::ended: {
            if (!swipe_ || swipe_->performing) return;
            const double width = rectForRowAtIndexPath(swipe_->row).width;
            const double actions = swipe_->actionsWidth();
            const double revealed = -swipe_->offset;
            // Negative means moving left. A fast fling decides by direction alone; a slower
            // release opens the row if at least half of the buttons' width shows. With 160 points
            // of buttons, 80 opens it and 79 closes it.
            const double v = pan.velocityInView(this).x;
            if (swipe_->configuration->performsFirstActionWithFullSwipe() && revealed > kFullSwipeFraction * width) {
                // The row stays out of view while the action runs, and the action's completion
                // brings it back.
                settleSwipe(-width, false);
                perform(swipe_->configuration->actions().front(), *swipe_->buttons.front());
            } else if (v < -kSwipeFlingVelocity || (std::fabs(v) <= kSwipeFlingVelocity && revealed >= actions / 2)) {
                settleSwipe(-actions, false);
            } else {
                closeSwipe(true);
            }
            break;
        }
        case State::cancelled: closeSwipe(true); break;
        case State::possible:
        case State::failed: break;
    }
}

// Needs a current swipe. It sets the frames of the cell, the actions view and the buttons from one
// number, so they move together, both under the finger and in an animation.
void TableView::setSwipeOffset(double offset) {
    Swipe& s = *swipe_;
    s.offset = offset;
    const Rect row = rectForRowAtIndexPath(s.row);
    const double revealed = -offset;
    s.cell->setFrame(row.offsetBy(offset, 0));
    s.actionsView->setFrame({row.maxX() - revealed, row.y, revealed, row.height});
    const double total = s.actionsWidth();
    const bool full = s.configuration->performsFirstActionWithFullSwipe() && revealed > kFullSwipeFraction * row.width;
    // Buttons are laid from the right edge inwards and share the revealed width in proportion. Two
    // of width 80 with 80 points revealed get 40 each, the first at 40 to 80 and the second at 0
    // to 40.
    double right = revealed;
    for (std::size_t i = 0; i < s.buttons.size(); ++i) {
        double w = total > 0 ? s.widths[i] * revealed / total : 0;
        // Past the full swipe threshold the first button takes all the space, showing which action
        // a release would run.
        if (full) w = i == 0 ? revealed : 0;
        s.buttons[i]->setFrame({right - w, 0, w, row.height});
        right -= w;
    }
}

void TableView::settleSwipe(double offset, bool remove) {
    auto swipe = swipe_;
    // Written on each settle, so opening the row again also withdraws an earlier request to remove
    // it.
    swipe->closing = remove;
    std::weak_ptr<View> weak = weak_from_this();
    animate(
        kSwipeAnimationDuration, 0, TimingCurve::easeOut(), [&] { setSwipeOffset(offset); },
        [weak, swipe](bool) {
            auto self = std::static_pointer_cast<TableView>(weak.lock());
            // By the end of the animation the swipe may have been replaced, dropped or picked up
            // again; then there is nothing to remove.
            if (!self || self->swipe_ != swipe || !swipe->closing) return;
            swipe->actionsView->removeFromSuperview();
            self->swipe_.reset();
        });
}

void TableView::closeSwipe(bool animated) {
    if (!swipe_) return;
    if (animated) {
        settleSwipe(0, true);
        return;
    }
    // Taken out of the member first, so that a settle animation still running finds no matching
    // swipe when it completes.
    auto swipe = std::move(swipe_);
    swipe->actionsView->removeFromSuperview();
    // Only the cell still loaded for that row is put back. Testing the count first keeps the
    // lookup from adding an empty entry.
    if (loaded_.count(swipe->row) && loaded_[swipe->row] == swipe->cell) {
        performWithoutAnimation([&] { swipe->cell->setFrame(rectForRowAtIndexPath(swipe->row)); });
    }
}

void TableView::perform(const std::shared_ptr<ContextualAction>& action, View& source) {
    // Null when the action comes from the context menu with no row open; the action then runs
    // without any swipe to close.
    auto swipe = swipe_;
    if (swipe) {
        if (swipe->performing) return;
        swipe->performing = true;
    }
    // Shared by all copies of the completion, so only the first call has an effect.
    auto called = std::make_shared<bool>(false);
    std::weak_ptr<View> weak = weak_from_this();
    ContextualAction::Completion completion = [weak, swipe, called](bool) {
        if (*called) return;
        *called = true;
        auto self = std::static_pointer_cast<TableView>(weak.lock());
        // The handler may finish much later, so the row is closed only if the same swipe is still
        // the current one.
        if (self && swipe && self->swipe_ == swipe) self->closeSwipe(true);
    };
    if (action->handler()) {
        action->handler()(*action, source, completion);
    } else {
        // Without a handler the action counts as finished at once, which closes the row.
        completion(false);
    }
}

bool TableView::contextMenuRequested(Point windowPoint) {
    // Offers the row's swipe actions as a menu. A point outside the rows, or a row without
    // actions, is left to the base class.
    const auto row = indexPathForRowAtPoint(convertPointFrom(windowPoint, nullptr));
    auto configuration = row ? trailingActions(*row) : nullptr;
    if (!configuration) return ScrollView::contextMenuRequested(windowPoint);
    closeSwipe(false);
    std::vector<ContextMenu::Item> items;
    std::weak_ptr<View> weak = weak_from_this();
    for (const auto& action : configuration->actions()) {
        // The item holds its action strongly, because no swipe keeps the configuration alive here.
        items.push_back({action->title(), action->style() == ContextualAction::Style::destructive, action->image(),
                         [weak, action, row] {
                             auto self = std::static_pointer_cast<TableView>(weak.lock());
                             if (!self) return;
                             // Looked up when the item is chosen, as the row may have scrolled out
                             // of view meanwhile; the table itself then serves as the source view.
                             auto cell = self->cellForRowAtIndexPath(*row);
                             self->perform(action, cell ? static_cast<View&>(*cell) : static_cast<View&>(*self));
                         }});
    }
    ContextMenu::show(*this, windowPoint, std::move(items));
    return true;
}

// Properties by name.

const PropertyTable& TableView::properties() const {
    static const PropertyTable table = [] {
        // Built once and shared by all tables, on top of the scroll view's own properties.
        PropertyTable t(&ScrollView::scrollViewProperties());
        t.add(
            "rowHeight", [](const View& v) { return PropertyValue(static_cast<const TableView&>(v).rowHeight()); },
            [](View& v, const PropertyValue& value) {
                auto n = numberFrom(value);
                // A value that is not a number changes nothing and is reported as refused.
                if (n) static_cast<TableView&>(v).setRowHeight(*n);
                return n.has_value();
            });
        t.add(
            "style",
            [](const View& v) {
                const bool plain = static_cast<const TableView&>(v).style() == Style::plain;
                return PropertyValue(std::string(plain ? "plain" : "insetGrouped"));
            },
            [](View& v, const PropertyValue& value) {
                auto* s = std::get_if<std::string>(&value);
                // Only the two exact names are accepted; anything else leaves the style as it was.
                if (s == nullptr || (*s != "plain" && *s != "insetGrouped")) return false;
                static_cast<TableView&>(v).setStyle(*s == "plain" ? Style::plain : Style::insetGrouped);
                return true;
            });
        t.add(
            "separatorStyle",
            [](const View& v) {
                const bool none = static_cast<const TableView&>(v).separatorStyle() == SeparatorStyle::none;
                return PropertyValue(std::string(none ? "none" : "singleLine"));
            },
            [](View& v, const PropertyValue& value) {
                auto* s = std::get_if<std::string>(&value);
                if (s == nullptr || (*s != "none" && *s != "singleLine")) return false;
                static_cast<TableView&>(v).setSeparatorStyle(*s == "none" ? SeparatorStyle::none : SeparatorStyle::singleLine);
                return true;
            });
        return t;
    }();
    return table;
}

}  // namespace ui
