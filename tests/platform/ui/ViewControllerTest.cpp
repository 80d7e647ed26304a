// Appearance order in pushes, pops, tab switches and modal presentations, and what the
// presentations leave on screen, in a real window on the virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "platform/core/MainQueue.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/TabBarController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/testing/Driver.h"

using namespace ui;

namespace {

using Log = std::vector<std::string>;

// Writes every lifecycle call into a shared log as "Name.call".
class Probe : public ViewController {
public:
    // The tab item reads this->name because the parameter of the same name has already been moved
    // from. The title doubles as the handle for taps, as in "tab:B". The log is held by reference
    // and must outlive the probe.
    Probe(std::string name, Log& log) : name(std::move(name)), log(log) { tabBarItem = {this->name, "folder.fill"}; }
    void viewDidLoad() override { log.push_back(name + ".didLoad"); }
    void viewWillAppear(bool) override { log.push_back(name + ".willAppear"); }
    void viewDidAppear(bool) override { log.push_back(name + ".didAppear"); }
    void viewWillDisappear(bool) override { log.push_back(name + ".willDisappear"); }
    void viewDidDisappear(bool) override { log.push_back(name + ".didDisappear"); }

private:
    std::string name;
    Log& log;
};

// A window on the driver's host window, with one log shared by all probes. Member order matters:
// the window is built from the driver and is destroyed before it, and the log goes last, so
// lifecycle calls made during teardown still have somewhere to write.
struct Screen {
    Log log;
    ui::testing::Driver driver;
    std::shared_ptr<Window> window = Window::make(&driver.window());
    std::shared_ptr<Probe> probe(std::string name) { return std::make_shared<Probe>(std::move(name), log); }
    // Runs the first appearance to its end and then empties the log, so a test sees only the calls
    // caused by its own action.
    void show(std::shared_ptr<ViewController> root) {
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        driver.finishTransitions();
        log.clear();
    }
};

}  // namespace

TEST(ViewControllerLifecycle, FollowsThePlatformOrderAroundEveryChange) {
    // The setup brings the screen to its starting state and leaves an empty log; the action is
    // then the only source of entries. The comparison covers the whole log, so an extra, missing
    // or repeated call fails as well as a wrong order.
    struct Case {
        const char* name;
        std::function<void(Screen&)> setUp, act;
        Log expected;
    };
    // Two orders occur. In pushes, pops and tab switches the leaving screen gets didDisappear
    // before the arriving one gets didAppear. In full-screen presentations and dismissals the
    // arriving screen finishes first and the leaving one's didDisappear comes last. Code that
    // relies on one screen being gone before the other has appeared must respect this difference.
    const Case cases[] = {
        {"push",
         [](Screen& s) { s.show(std::make_shared<NavigationController>(s.probe("A"))); },
         [](Screen& s) {
             auto* nav = dynamic_cast<NavigationController*>(s.window->rootViewController().get());
             nav->pushViewController(s.probe("B"), true);
         },
         {"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}},
        {"pop",
         [](Screen& s) {
             auto nav = std::make_shared<NavigationController>(s.probe("A"));
             s.show(nav);
             // Pushed without animation and settled before the log is cleared, so B's loading and
             // appearance do not mix with the pop.
             nav->pushViewController(s.probe("B"), false);
             s.driver.finishTransitions();
             s.log.clear();
         },
         [](Screen& s) { dynamic_cast<NavigationController&>(*s.window->rootViewController()).popViewController(true); },
         {"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}},
        {"tab switch",
         [](Screen& s) {
             auto tabs = std::make_shared<TabBarController>();
             // B's view is not loaded by being put into a tab. B.didLoad shows up only after the
             // tap, since show has already emptied the log.
             tabs->setViewControllers({s.probe("A"), s.probe("B")});
             s.show(tabs);
         },
         [](Screen& s) { s.driver.tap("tab:B"); },
         {"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}},
        {"over full screen",
         [](Screen& s) { s.show(s.probe("A")); },
         [](Screen& s) {
             auto b = s.probe("B");
             // With this style A stays on screen beneath B, so A receives no calls at all. The
             // full-screen case below sets no style and still expects A to disappear, which makes
             // full screen the default here.
             b->modalPresentationStyle = ModalPresentationStyle::overFullScreen;
             b->modalTransitionStyle = ModalTransitionStyle::crossDissolve;
             s.window->rootViewController()->presentViewController(b, true);
         },
         {"B.didLoad", "B.willAppear", "B.didAppear"}},
        {"full screen",
         [](Screen& s) { s.show(s.probe("A")); },
         [](Screen& s) { s.window->rootViewController()->presentViewController(s.probe("B"), true); },
         {"B.didLoad", "A.willDisappear", "B.willAppear", "B.didAppear", "A.didDisappear"}},
        {"dismiss full screen",
         [](Screen& s) {
             s.show(s.probe("A"));
             s.window->rootViewController()->presentViewController(s.probe("B"), false);
             s.driver.finishTransitions();
             s.log.clear();
         },
         [](Screen& s) { s.window->rootViewController()->presentedViewController()->dismissViewController(true); },
         {"B.willDisappear", "A.willAppear", "A.didAppear", "B.didDisappear"}},
        {"tab of navigation stacks",
         [](Screen& s) {
             auto tabs = std::make_shared<TabBarController>();
             auto first = std::make_shared<NavigationController>(s.probe("A"));
             auto second = std::make_shared<NavigationController>(s.probe("B"));
             // The tab bar uses the items of its direct children. Here these are the navigation
             // controllers, so the probes' own items inside them do not serve and each stack needs
             // its own.
             first->tabBarItem = {"A", "folder.fill"};
             second->tabBarItem = {"B", "trash"};
             tabs->setViewControllers({first, second});
             s.show(tabs);
         },
         [](Screen& s) {
             // The second tap follows without an explicit wait. The expected log has B.didAppear
             // before B.willDisappear, so the first switch must be complete before the second
             // begins. Coming back to A causes no new didLoad.
             s.driver.tap("tab:B");
             s.driver.tap("tab:A");
         },
         {"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear", "B.willDisappear",
          "A.willAppear", "B.didDisappear", "A.didAppear"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        c.setUp(screen);
        c.act(screen);
        screen.driver.finishTransitions();
        EXPECT_EQ(screen.log, c.expected);
    }
}

// Creating a controller loads nothing; the first view() call does, and the second returns the same
// view. No appearance calls are logged, because the view is never put on screen.
TEST(ViewControllerLifecycle, ViewLoadsOnceAndOnlyWhenAskedFor) {
    Log log;
    auto probe = std::make_shared<Probe>("A", log);
    EXPECT_FALSE(probe->isViewLoaded());
    auto first = probe->view();
    auto second = probe->view();
    EXPECT_EQ(first, second);
    EXPECT_EQ(log, Log{"A.didLoad"});
}

// The same presentation is run with both styles, and only the fate of the presenter differs: its
// view stays in the hierarchy and visible, or is taken out.
TEST(ModalPresentation, OverFullScreenKeepsThePresenterBeneathWhileFullScreenTakesItAway) {
    for (const auto style : {ModalPresentationStyle::overFullScreen, ModalPresentationStyle::fullScreen}) {
        SCOPED_TRACE(style == ModalPresentationStyle::fullScreen ? "full screen" : "over full screen");
        Screen s;
        auto a = s.probe("A");
        s.show(a);
        auto b = s.probe("B");
        b->modalPresentationStyle = style;
        a->presentViewController(b, true);
        // Stops at half the presentation time, when the sheet must still be shifted down. A
        // presentation that jumped straight to its end would have a shift of zero.
        s.driver.advance(ViewController::kPresentationSeconds / 2);
        // Half way up the sheet covers only part of the screen.
        EXPECT_GT(b->view()->presentationTransform().ty, 0);
        s.driver.finishTransitions();
        const bool kept = style == ModalPresentationStyle::overFullScreen;
        EXPECT_EQ(a->view()->superview() != nullptr, kept);
        EXPECT_EQ(a->isVisible(), kept);
        EXPECT_TRUE(b->isVisible());
        EXPECT_EQ(b->presentingViewController(), a);
        EXPECT_EQ(s.driver.topViewController(), b);
    }
}

// A presented screen can be dismissed by itself or through its presenter, and both ways must leave
// the same state: B's view removed and the links between the two controllers cleared on both
// sides.
TEST(ModalPresentation, DismissalCompletionRunsOnceAfterTheViewHasGone) {
    struct Case {
        const char* name;
        bool animated;
        bool fromPresenter;
    };
    for (const Case c : {Case{"animated, by itself", true, false}, Case{"at once, by itself", false, false},
                         Case{"animated, by the presenter", true, true}}) {
        SCOPED_TRACE(c.name);
        Screen s;
        auto a = s.probe("A");
        s.show(a);
        auto b = s.probe("B");
        int presented = 0;
        a->presentViewController(b, c.animated, [&] { ++presented; });
        s.driver.finishTransitions();
        EXPECT_EQ(presented, 1);
        s.log.clear();
        int completions = 0;
        // A copy of the log as it stood when the completion ran. Looking at the log afterwards
        // could not tell whether B.didDisappear came before or after the completion.
        Log atCompletion;
        (c.fromPresenter ? a : std::static_pointer_cast<ViewController>(b))->dismissViewController(c.animated, [&] {
            ++completions;
            atCompletion = s.log;
        });
        s.driver.finishTransitions();
        // An extra second after the transition gives a wrongly repeated completion the chance to
        // be counted.
        s.driver.advance(1);
        EXPECT_EQ(completions, 1);
        // Must be fatal, since calling back() on an empty vector is undefined.
        ASSERT_FALSE(atCompletion.empty());
        EXPECT_EQ(atCompletion.back(), "B.didDisappear");
        EXPECT_EQ(b->view()->superview(), nullptr);
        EXPECT_EQ(a->presentedViewController(), nullptr);
        EXPECT_EQ(b->presentingViewController(), nullptr);
    }
}

// Covers the chain of presentations: tabs presents B, although A was asked, and B presents C. A
// presenter holds one presented controller at a time, so a further screen has to be presented from
// the topmost one.
TEST(ModalPresentation, PresentsFromThePresentedAndRefusesASecondOnTheSamePresenter) {
    Screen s;
    auto tabs = std::make_shared<TabBarController>();
    auto a = s.probe("A");
    tabs->setViewControllers({std::make_shared<NavigationController>(a)});
    s.show(tabs);
    auto b = s.probe("B");
    b->modalPresentationStyle = ModalPresentationStyle::overFullScreen;
    a->presentViewController(b, false);
    // A screen inside containers presents from its outermost container.
    EXPECT_EQ(b->presentingViewController(), tabs);
    // Has to exist before the refused call to catch its message. The refusal leaves B in place and
    // writes one line, without throwing.
    core::testing::ConsoleCapture console;
    a->presentViewController(s.probe("refused"), false);
    EXPECT_EQ(tabs->presentedViewController(), b);
    EXPECT_EQ(console.lines().size(), 1u);

    auto c = s.probe("C");
    b->presentViewController(c, true);
    s.driver.finishTransitions();
    EXPECT_EQ(c->presentingViewController(), b);
    EXPECT_EQ(s.driver.topViewController(), c);
    // Dismissing the lower one takes the whole chain down.
    tabs->dismissViewController(false);
    s.driver.finishTransitions();
    // With the chain gone, the search for the top controller goes down through the tab and
    // navigation containers to A.
    EXPECT_EQ(s.driver.topViewController(), a);
    EXPECT_FALSE(c->isVisible());
    EXPECT_TRUE(a->isVisible());
}

// No time is advanced between the replacement and the checks. The complete call sequence, the
// removed view and the zero count of running transitions must all be there when
// setRootViewController returns.
TEST(Window, ReplacesItsRootWithoutAnimation) {
    Screen s;
    auto a = s.probe("A");
    s.show(a);
    s.window->setRootViewController(s.probe("B"));
    EXPECT_EQ(s.log, (Log{"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(ViewController::transitionsInFlight(), 0);
}

TEST(TabBarController, PutsTheBarAtTheBottomAboveTheSafeArea) {
    Screen s;
    auto tabs = std::make_shared<TabBarController>();
    auto a = s.probe("A");
    tabs->setViewControllers({a, s.probe("B"), s.probe("C")});
    s.show(tabs);
    // Frames are only meaningful after layout, so it is forced before they are read.
    s.driver.root().layoutIfNeeded();
    const Rect bar = tabs->tabBar().frame();
    // The bar reaches down to the window's edge and is taller by the bottom safe-area inset.
    EXPECT_EQ(bar.height, TabBar::kHeight + Window::kPhoneSafeArea.bottom);
    EXPECT_EQ(bar.maxY(), HostWindow::kDefaultHeight);
    // The content ends where the bar begins. The bar already takes up the bottom inset, so A sees
    // 0 there, while the top inset is passed on unchanged.
    EXPECT_EQ(a->view()->frame().height, bar.y);
    EXPECT_EQ(a->safeAreaInsets().bottom, 0);
    EXPECT_EQ(a->safeAreaInsets().top, Window::kPhoneSafeArea.top);
    ASSERT_NE(s.driver.findText("B"), nullptr);
    s.driver.savePng("gallery-tab-bar");
}

// Distance and speed both count. Dragging from 2 to 300 passes half of a 390-point width. From 2
// to 120 is only 118 points: over 1 second it springs back, but over 0.1 seconds it moves at 1180
// points per second and pops. A drag starting at 60 is too far from the edge to begin a pop at
// all. The cancelled drag still produces calls, because both screens had started to change and are
// turned round; A never gets didAppear.
TEST(NavigationController, PopsByADragFromTheLeadingEdge) {
    struct Case {
        const char* name;
        double fromX, toX, seconds;
        bool enabled;
        bool pops;
        Log expected;
    };
    const Log popped{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"};
    const Case cases[] = {
        {"past half the width", 2, 300, 1.0, true, true, popped},
        {"short and slow", 2, 120, 1.0, true, false,
         {"B.willDisappear", "A.willAppear", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}},
        {"short but flung", 2, 120, 0.1, true, true, popped},
        {"away from the edge", 60, 350, 1.0, true, false, {}},
        {"turned off", 2, 300, 1.0, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        auto a = s.probe("A");
        auto nav = std::make_shared<NavigationController>(a);
        s.show(nav);
        auto b = s.probe("B");
        nav->pushViewController(b, false);
        nav->interactivePopGestureRecognizer().setEnabled(c.enabled);
        s.driver.finishTransitions();
        s.log.clear();
        s.driver.drag({c.fromX, 400}, {c.toX, 400}, c.seconds);
        s.driver.finishTransitions();
        EXPECT_EQ(s.log, c.expected);
        EXPECT_EQ(nav->topViewController(), c.pops ? a : b);
        EXPECT_EQ(nav->viewControllers().size(), c.pops ? 1u : 2u);
        EXPECT_TRUE(nav->topViewController()->isVisible());
        // Checked for finished and cancelled drags alike: the screen left on top must keep no
        // sideways shift, and its view must be the last subview, which is the frontmost.
        EXPECT_EQ(nav->topViewController()->view()->transform(), AffineTransform::identity());
        EXPECT_EQ(nav->view()->subviews().back(), nav->topViewController()->view());
    }
}

// The card hangs at x -200 to -50, outside the leaving screen's bounds. Once that screen has moved
// about 195 points to the right, the card would lie at about -5 to 145, over A, unless the screen
// clips its content.
TEST(NavigationController, APopNeverShowsWhatHangsOutsideTheLeavingScreen) {
    struct Case {
        const char* name;
        bool byDrag;
    };
    for (const auto& c : {Case{"animated pop", false}, Case{"edge drag", true}}) {
        SCOPED_TRACE(c.name);
        Screen s;
        auto a = s.probe("A");
        auto nav = std::make_shared<NavigationController>(a);
        s.show(nav);
        auto b = s.probe("B");
        nav->pushViewController(b, false);
        // A neighbouring card to the left of the leaving screen, as a paged list keeps one.
        auto neighbour = std::make_shared<View>(Rect{-200, 100, 150, 100});
        neighbour->setBackgroundColor(Color::rgb(0xFF0000));
        b->view()->addSubview(neighbour);
        s.driver.finishTransitions();
        // Neither branch finishes the transition before the picture is taken. The drag moves the
        // screen by 196 points; the animated pop is stopped at half its time.
        if (c.byDrag) {
            s.driver.drag({2, 400}, {198, 400}, 1.0);
        } else {
            nav->popViewController(true);
            s.driver.advance(NavigationController::kTransitionSeconds / 2);
        }
        // The leaving screen stands about half the width to the right, with the card's place over A.
        const QColor seen = s.driver.render().pixelColor(200, 300);
        EXPECT_FALSE(seen.red() > 200 && seen.green() < 60) << seen.name().toStdString();
        s.driver.finishTransitions();
        EXPECT_FALSE(b->view()->clipsToBounds()) << "the screen clips only while it leaves";
    }
}

// Two screens are pushed so that the return to the root has to skip one. Only "deeper" and "A" are
// logged: "pushed" lies covered in the middle and is removed without any appearance calls.
TEST(TabBarController, ChoosingTheShownTabAgainTakesItsStackBackToTheRoot) {
    Screen s;
    auto tabs = std::make_shared<TabBarController>();
    auto a = s.probe("A");
    auto nav = std::make_shared<NavigationController>(a);
    nav->tabBarItem = {"A", "folder.fill"};
    tabs->setViewControllers({nav, s.probe("B")});
    s.show(tabs);
    nav->pushViewController(s.probe("pushed"), false);
    nav->pushViewController(s.probe("deeper"), false);
    s.log.clear();
    s.driver.tap("tab:A");
    s.driver.finishTransitions();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(s.log, (Log{"deeper.willDisappear", "A.willAppear", "deeper.didDisappear", "A.didAppear"}));
}

// Views belong to the main thread, so a controller must be destroyed there even when a background
// thread drops the last reference. The optional separates three outcomes: empty means not
// destroyed yet, false destroyed on the wrong thread, true destroyed on the main one.
TEST(ViewControllerLifetime, ALastReleaseOnAnotherThreadEndsOnTheMainThread) {
    struct Watched : ViewController {
        explicit Watched(std::optional<bool>& onMain) : onMain(onMain) {}
        ~Watched() override { onMain = core::MainQueue::isMainThread(); }
        std::optional<bool>& onMain;
    };
    std::optional<bool> onMain;
    // Uses ViewController::make where the probes use make_shared. A destructor cannot postpone
    // itself, so the handover to the main thread has to be arranged when the pointer is created.
    auto controller = ViewController::make<Watched>(onMain);
    controller->view();
    // The pointer is moved into the thread, leaving no reference here, so the reset inside is the
    // last release. Joining first makes the next check certain: the thread is done, yet the
    // destructor has not run.
    std::thread([held = std::move(controller)]() mutable { held.reset(); }).join();
    EXPECT_FALSE(onMain.has_value());
    // The destruction waits on the main queue until the run loop gets a turn.
    core::testing::RunLoop::current().runUntilIdle();
    EXPECT_EQ(onMain, true);
}
