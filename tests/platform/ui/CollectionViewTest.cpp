/*
 * Checks where a flow layout puts its items and how a paged horizontal collection view behaves
 * under flicks. One helper serves as both data source and delegate: its answers give the item
 * sizes, insets and spacing, and when a drag ends it replaces the scroll target with a page
 * boundary. The view must have its cell class registered before it asks for cells, and a layout
 * pass or reload must come before frames are read. The flick cases then compare the page the
 * helper remembers with the offset the view came to rest at and the cells it has loaded.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/testing/Driver.h"

using namespace ui;

namespace {
class Card : public CollectionViewCell {
public:
    using CollectionViewCell::CollectionViewCell;
};

// Paged cards as the post detail screen shows them: one card per column, 30 points of neighbour
// on each side, a drag moves at most one card.
class Cards : public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
public:
    explicit Cards(int count) : count(count) {}
    int numberOfItemsInSection(CollectionView&, int) override { return count; }
    // Works only after registerClass<Card>("card") on the same view, as the identifier is what
    // links the two.
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& view, IndexPath ip) override {
        return view.dequeueReusableCell("card", ip);
    }
    // For the 390 by 500 view used here this gives 330 by 480, which together with the insets of
    // 30 and 10 exactly fills the view.
    std::optional<Size> sizeForItemAtIndexPath(CollectionView& view, CollectionViewFlowLayout&, IndexPath) override {
        return Size{view.frame().width - 60, view.frame().height - 20};
    }
    std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&, int) override {
        return EdgeInsets{10, 30, 10, 30};
    }
    std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&,
                                                               int) override {
        return 16;
    }
    void scrollViewWillEndDragging(ScrollView& view, Point velocity, Point& target) override {
        // One page is a card plus the spacing: (width - 60) + 16 = width - 44, or 346 for a width
        // of 390. Changing the item size or the line spacing means changing this number too, or
        // pages drift away from the cards.
        const double page = view.frame().width - 44;
        int next = current;
        // The velocity is that of the content offset, opposite to the finger: a flick to the left
        // (-1500) arrives positive and goes to the next card. Where the flick would have landed is
        // ignored, so it moves one card at most, and the clamp holds at both ends.
        if (velocity.x > 0.5) {
            next = std::min(current + 1, count - 1);
        } else if (velocity.x < -0.5) {
            next = std::max(current - 1, 0);
        } else if (const double d = target.x - view.contentOffset().x; std::fabs(d) > page * 0.5) {
            // A slow release turns the page only if the scroll would still travel more than half a
            // page, 173 points of 346. The distance counts from the offset at release, not from
            // the page's start, so a drag of 220 points that is held still before release goes
            // back.
            next = d > 0 ? std::min(current + 1, count - 1) : std::max(current - 1, 0);
        }
        // The target is passed by reference, and writing it is what redirects the scroll. The page
        // is remembered as the base for the next drag.
        target = {page * next, 0};
        current = next;
    }
    int count, current = 0;
};
}  // namespace

TEST(CollectionView, FlowLayoutPlacesItemsAsItsDelegateAnswers) {
    ui::testing::Driver driver;
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    layout->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::horizontal);
    layout->setMinimumInteritemSpacing(0);
    auto view = std::make_shared<CollectionView>(layout);
    view->setFrame({0, 100, 390, 500});
    view->registerClass<Card>("card");
    auto cards = std::make_shared<Cards>(4);
    view->setDataSource(cards);
    view->setDelegate(cards);
    driver.root().addSubview(view);
    driver.root().layoutIfNeeded();

    EXPECT_EQ(view->frameForItemAtIndexPath({0, 0}), (Rect{30, 10, 330, 480}));
    // The second card starts after the inset, one card and one gap: 30 + 330 + 16 = 376.
    EXPECT_EQ(view->frameForItemAtIndexPath({0, 1}), (Rect{376, 10, 330, 480}));
    EXPECT_EQ(view->contentSize(), (Size{30 + 4 * 330 + 3 * 16 + 30, 500}));
    // The content is 30 + 1320 + 48 + 30 = 1428 wide, and less the view's 390 that leaves 1038,
    // exactly three pages, so the last card can rest in the same place as the others.
    EXPECT_EQ(view->maximumContentOffset().x, 3 * 346);

    // Without a delegate's answers the layout's own values apply: a grid of rows, spread evenly,
    // the last row packed to the leading side and a lone item centred.
    auto grid = std::make_shared<CollectionView>();
    grid->collectionViewLayout()->setItemSize({100, 100});
    grid->collectionViewLayout()->setSectionInset({10, 10, 10, 10});
    grid->setFrame({0, 0, 390, 400});
    grid->registerClass<Card>("card");
    struct Plain : CollectionViewDataSource {
        int numberOfItemsInSection(CollectionView&, int) override { return 5; }
        std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& v, IndexPath ip) override {
            return v.dequeueReusableCell("card", ip);
        }
    };
    auto plain = std::make_shared<Plain>();
    grid->setDataSource(plain);
    grid->reloadData();
    // The insets leave 370 points, room for three items with 70 to spare, so full rows get gaps of
    // 35: x is 10, 145 and 280. The last row keeps the minimum gap of 10 and puts its second item
    // at 120.
    const Rect expected[] = {{10, 10, 100, 100}, {145, 10, 100, 100}, {280, 10, 100, 100},
                             {10, 120, 100, 100}, {120, 120, 100, 100}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(grid->frameForItemAtIndexPath({0, i}), expected[i]) << i;
    // Two rows of 100, a line gap of 10 and insets of 10 above and below make 230.
    EXPECT_EQ(grid->contentSize(), (Size{390, 230}));
}

TEST(CollectionView, FlicksPageOneCardAtATimeAndLoadsOnlyTheCardsOnScreen) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> flicks;  // translation and velocity, horizontal
        double hold;
        int page;
        // Neighbours count as loaded because their edges show: at page 3 the view spans 1038 to
        // 1428, card 2 ends at 1052 and card 4 begins at 1414. Page 0 has no card before it, page
        // 4 none after it.
        std::vector<int> loaded;
    };
    const Case cases[] = {
        {"one fast flick", {{-120, -1500}}, 0, 1, {0, 1, 2}},
        {"a fast flick moves one card however far it goes", {{-450, -4000}}, 0, 1, {0, 1, 2}},
        {"three flicks", {{-120, -1500}, {-120, -1500}, {-120, -1500}}, 0, 3, {2, 3, 4}},
        {"last card keeps its place", {{-120, -1500}, {-120, -1500}, {-120, -1500}, {-120, -1500}, {-120, -1500}},
         0, 4, {3, 4}},
        {"back towards the first", {{-120, -1500}, {120, 1500}}, 0, 0, {0, 1}},
        {"slow drag returns", {{-220, 0}}, 0.2, 0, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::testing::Driver driver;
        auto view = std::make_shared<CollectionView>();
        view->collectionViewLayout()->setScrollDirection(CollectionViewFlowLayout::ScrollDirection::horizontal);
        view->collectionViewLayout()->setMinimumLineSpacing(16);
        view->collectionViewLayout()->setMinimumInteritemSpacing(0);
        view->setDecelerationRate(ScrollView::kDecelerationRateFast);
        view->setShowsHorizontalScrollIndicator(false);
        view->setFrame({0, 100, 390, 500});
        view->registerClass<Card>("card");
        auto cards = std::make_shared<Cards>(5);
        view->setDataSource(cards);
        view->setDelegate(cards);
        driver.root().addSubview(view);
        driver.root().layoutIfNeeded();
        // Before any drag the second card already shows, from 376 to the view's edge at 390.
        EXPECT_EQ(view->indexPathsForVisibleItems(), (std::vector<IndexPath>{{0, 0}, {0, 1}}));

        for (auto [translation, velocity] : c.flicks) {
            driver.fling({195, 350}, {translation, 0}, {velocity, 0}, c.hold);
            // Two seconds let the scroll come to rest, so each flick starts from a settled page
            // and not from a moving one.
            driver.advance(2);
        }

        EXPECT_EQ(cards->current, c.page);
        EXPECT_EQ(view->contentOffset(), (Point{346.0 * c.page, 0}));
        EXPECT_FALSE(view->isDecelerating());
        std::vector<IndexPath> loaded;
        for (int i : c.loaded) loaded.push_back({0, i});
        EXPECT_EQ(view->indexPathsForVisibleItems(), loaded);
        // The card just past the loaded ones must have no cell; for the last page this is index 5,
        // which does not exist at all.
        EXPECT_EQ(view->cellForItemAtIndexPath({0, c.loaded.back() + 1}), nullptr);
        // Cells that were loaded while scrolling must sit exactly where the layout places their
        // items.
        for (int i : c.loaded) EXPECT_EQ(view->cellForItemAtIndexPath({0, i})->frame(), view->frameForItemAtIndexPath({0, i}));
    }
}
