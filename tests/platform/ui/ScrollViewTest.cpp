/*
 * Drives a scroll view with simulated finger and wheel input and checks where its content comes to
 * rest and which delegate calls arrive on the way. Each test shows the view through a Driver with
 * a Recorder as its delegate, sends one gesture, then advances the driver's clock so that any
 * deceleration can run. The Recorder's snapshot at release supplies many of the expected values,
 * because the offset at that moment depends on how far the finger had moved when the drag began.
 * The numbers rest on a viewport of 390 by 844 points.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/testing/Driver.h"

using namespace ui;

namespace {
// Writes down every call, and what the scroll view showed at will-end-dragging.
class Recorder : public ScrollViewDelegate {
public:
    void scrollViewDidScroll(ScrollView&) override {
        // Consecutive scroll calls collapse into one entry, so the expected lists do not depend on
        // how many frames ran. Scrolling after release still gets an entry of its own, because
        // other calls stand in between.
        if (calls.empty() || calls.back() != "scroll") calls.push_back("scroll");
    }
    void scrollViewWillBeginDragging(ScrollView& s) override {
        calls.push_back("willBeginDragging");
        // The translation need not be zero when the drag begins, so the tests take the content's
        // movement as dragged minus baseline.
        baseline = s.panGestureRecognizer().translationInView(&s);
    }
    void scrollViewWillEndDragging(ScrollView& s, Point v, Point& target) override {
        calls.push_back("willEndDragging");
        velocity = v;
        releasedAt = s.contentOffset();
        proposed = target;
        dragged = s.panGestureRecognizer().translationInView(&s);
        // The target is copied to proposed before it is overwritten, so the view's own projection
        // can be checked even when the delegate replaces it.
        if (moveTarget) target = *moveTarget;
    }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        calls.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { calls.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("didEndDecelerating"); }

    std::vector<std::string> calls;
    Point velocity, releasedAt, proposed, baseline, dragged;
    std::optional<Point> moveTarget;
};

const std::vector<std::string> kDecelerating = {"willBeginDragging",     "scroll",
                                                "willEndDragging",       "didEndDragging(decelerate)",
                                                "willBeginDecelerating", "scroll",
                                                "didEndDecelerating"};
const std::vector<std::string> kResting = {"willBeginDragging", "scroll", "willEndDragging", "didEndDragging"};
}  // namespace

TEST(ScrollView, ProjectsTheRestingOffsetAndTellsTheDelegateInOrder) {
    struct Case {
        const char* name;
        double rate;
        Point start;
        Point translation, velocity;  // of the finger, in points and points per second
        double hold;
        std::optional<Point> moveTarget;
        Point expectedVelocity;  // reported, points per millisecond
        std::function<double(const Recorder&)> expectedRest;
        std::vector<std::string> calls;
        bool paging = false;
    };
    // Velocity shrinks by the rate each millisecond, so the distance still to go is v · rate / (1
    // - rate). A rate of 0.998 gives the factor 499 and 0.99 gives 99; a release at 1 point per
    // millisecond therefore travels 499 points at the normal rate.
    auto projected = [](double factor) {
        return [factor](const Recorder& r) { return r.releasedAt.y + r.velocity.y * factor; };
    };
    // Content moves against the finger: -1000 points per second is reported as 1.0 point per
    // millisecond. The throw past the end would reach about 9000 + 2 · 499 = 9998, beyond the
    // largest offset of 9156. With paging, about 2200 + 499 = 2699 lies nearest to 3 · 844 = 2532.
    const Case cases[] = {
        {"normal rate", ScrollView::kDecelerationRateNormal, {0, 2000}, {0, -200}, {0, -1000}, 0, {}, {0, 1.0},
         projected(499), kDecelerating},
        {"fast rate", ScrollView::kDecelerationRateFast, {0, 2000}, {0, 200}, {0, 1500}, 0, {}, {0, -1.5},
         projected(99), kDecelerating},
        {"thrown past the end stops at the end", ScrollView::kDecelerationRateNormal, {0, 8800}, {0, -200},
         {0, -2000}, 0, {}, {0, 2.0}, [](const Recorder&) { return 10000.0 - 844; }, kDecelerating},
        {"the delegate moves the target", ScrollView::kDecelerationRateFast, {0, 2000}, {0, -200}, {0, -1000}, 0,
         Point{0, 3000}, {0, 1.0}, [](const Recorder&) { return 3000.0; }, kDecelerating},
        {"finger rested before lifting", ScrollView::kDecelerationRateNormal, {0, 2000}, {0, -200}, {0, -1000},
         0.2, {}, {0, 0}, [](const Recorder& r) { return r.releasedAt.y; }, kResting},
        {"paging stops on the nearest page", ScrollView::kDecelerationRateNormal, {0, 2000}, {0, -200}, {0, -1000}, 0,
         {}, {0, 1.0}, [](const Recorder&) { return 3 * 844.0; }, kDecelerating, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::testing::Driver driver;
        auto scroll = std::make_shared<ScrollView>();
        scroll->setContentSize({390, 10000});
        scroll->setDecelerationRate(c.rate);
        scroll->setPagingEnabled(c.paging);
        scroll->setContentOffset(c.start);
        auto recorder = std::make_shared<Recorder>();
        recorder->moveTarget = c.moveTarget;
        // Attached after setContentOffset, so placing the content cannot put a scroll entry ahead
        // of willBeginDragging.
        scroll->setDelegate(recorder);
        driver.show(scroll);

        driver.fling({195, 422}, c.translation, c.velocity, c.hold);

        EXPECT_NEAR(recorder->velocity.x, c.expectedVelocity.x, 1e-9);
        EXPECT_NEAR(recorder->velocity.y, c.expectedVelocity.y, 1e-9);
        EXPECT_NEAR(recorder->releasedAt.y, c.start.y - (recorder->dragged.y - recorder->baseline.y), 1e-9)
            << "the content followed the finger from where the drag began";
        const double max = 10000 - 844;
        if (!c.paging) {
            // For the rested finger the velocity is 0 and this reduces to the release offset.
            // Paging is left out because its resting place comes from the page size, not from this
            // formula.
            EXPECT_NEAR(recorder->proposed.y,
                        std::clamp(recorder->releasedAt.y + recorder->velocity.y * c.rate / (1 - c.rate), 0.0, max), 1e-9);
        }
        // Long enough for every case to settle: 499 points at the normal rate shrink to half a
        // point in about 3.45 s.
        driver.advance(5);
        EXPECT_EQ(recorder->calls, c.calls);
        EXPECT_NEAR(scroll->contentOffset().y, c.expectedRest(*recorder), 1e-9);
        EXPECT_EQ(scroll->contentOffset().x, 0);
        EXPECT_FALSE(scroll->isDecelerating());
    }
}

TEST(ScrollView, DecelerationFollowsTheRateAndEndsWithinHalfAPoint) {
    ui::testing::Driver driver;
    auto scroll = std::make_shared<ScrollView>();
    scroll->setContentSize({390, 10000});
    auto recorder = std::make_shared<Recorder>();
    scroll->setDelegate(recorder);
    driver.show(scroll);

    driver.fling({195, 600}, {0, -200}, {0, -1000});
    // Both ends are read before the clock moves on: the offset at release, and the projection 499
    // points further.
    const double from = scroll->contentOffset().y, to = recorder->proposed.y;
    driver.advance(1.0);
    // The part left to go shrinks by 0.998 a millisecond; the last frame ran within 1/60 s of now.
    auto at = [&](double ms) { return to - (to - from) * std::pow(0.998, ms); };
    // After 1000 ms about 0.135 of the way is left, some 67 points, and one frame earlier about
    // 70. The offset has to lie between the two.
    EXPECT_GE(scroll->contentOffset().y, at(1000 - 1000.0 / 60) - 1e-9);
    EXPECT_LE(scroll->contentOffset().y, at(1000) + 1e-9);
    EXPECT_TRUE(scroll->isDecelerating());
    // 0.5 = 499 · 0.998^t ends it at t = ln(0.5 / 499) / ln(0.998) ms.
    const double end = std::log(0.5 / (to - from)) / std::log(0.998) / 1000;
    // Stops 50 ms short of the computed end; the next step goes 50 ms beyond it. That margin is
    // three frames at 60 Hz, so frame timing cannot decide the result.
    driver.advance(end - 1.0 - 0.05);
    EXPECT_TRUE(scroll->isDecelerating());
    driver.advance(0.1);
    EXPECT_FALSE(scroll->isDecelerating());
    // Compared exactly, because the last half point is closed by landing on the target.
    EXPECT_EQ(scroll->contentOffset().y, to);
}

TEST(ScrollView, StretchesPastAnEdgeAndReturnsOnRelease) {
    ui::testing::Driver driver;
    auto scroll = std::make_shared<ScrollView>();
    scroll->setContentSize({390, 2000});
    auto recorder = std::make_shared<Recorder>();
    scroll->setDelegate(recorder);
    driver.show(scroll);

    // Holding still for 0.2 s brings the release velocity to zero, so only the stretch itself can
    // start the way back.
    driver.fling({195, 200}, {0, 300}, {0, 0}, 0.2);
    const double pulled = recorder->dragged.y - recorder->baseline.y;
    // The stretch grows more slowly the further the finger pulls and stays below the viewport
    // height. A pull of 300 gives 300 · 0.55 / 844 ≈ 0.195, which shows as about 138 points.
    const double shown = (1 - 1 / (pulled * 0.55 / 844 + 1)) * 844;
    EXPECT_NEAR(recorder->releasedAt.y, -shown, 1e-9);
    EXPECT_EQ(recorder->proposed, (Point{0, 0}));
    driver.advance(2);
    EXPECT_EQ(recorder->calls, kDecelerating) << "returning inside counts as deceleration";
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
}

TEST(ScrollView, WheelScrollsAsADragWithoutMomentum) {
    struct Case {
        const char* name;
        Size content;
        Point delta;
        Point expected;
    };
    const Case cases[] = {
        {"down", {390, 2000}, {0, -120}, {0, 620}},
        {"stops at the end", {390, 1000}, {0, -400}, {0, 156}},
        {"sideways view takes vertical turns", {2000, 844}, {0, -120}, {620, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::testing::Driver driver;
        auto scroll = std::make_shared<ScrollView>();
        scroll->setContentSize(c.content);
        // Only an axis with enough extra content starts at 500. The second case starts at 0 and
        // asks for 400, but 1000 - 844 = 156 is the furthest it can go. The third has no vertical
        // room, so the turn of 120 moves x from 500 to 620.
        scroll->setContentOffset({c.content.width > 390 ? 500.0 : 0.0, c.content.height > 1000 ? 500.0 : 0.0});
        auto recorder = std::make_shared<Recorder>();
        scroll->setDelegate(recorder);
        driver.show(scroll);

        driver.window().deliverWheel({195, 422}, c.delta);
        // A wheel has no finger to lift, so the drag stays open until kWheelIdleSeconds pass
        // without another turn.
        EXPECT_TRUE(scroll->isDragging());
        driver.advance(ScrollView::kWheelIdleSeconds);
        EXPECT_EQ(scroll->contentOffset(), c.expected);
        EXPECT_EQ(recorder->calls, kResting);
        EXPECT_EQ(recorder->proposed, c.expected) << "where the wheel left it";
    }
}
