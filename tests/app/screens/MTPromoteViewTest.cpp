// The move-app promotion over a real navigation stack on the virtual clock: filled from the
// configuration, its fade in and out, covering a window that grows, what each of its three
// buttons leaves behind, and the edge swipe back turned off while it shows.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/backend/Globals.h"
#include "app/screens/MTPromoteView.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/testing/Driver.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The desktop's opener cannot run here: a script records the URL it was given.
fs::path useRecordingOpener() {
    // The script writes into its own directory, so the recorded file ends up beside it, at the
    // path this function returns. It writes the URL without a trailing newline, so the file's
    // content can be compared with the URL directly.
    const fs::path script = core::Paths::home() / "bin" / "opener";
    // Written beside and moved into place, so a waiting test never reads half a URL.
    writeFile(script,
              "#!/bin/sh\nd=$(dirname \"$0\")\nprintf '%s' \"$1\" > \"$d/opener.part\" && mv \"$d/opener.part\" \"$d/opener.url\"\n");
    ::chmod(script.c_str(), 0755);
    const fs::path settings = core::Paths::home() / "promote-settings.json";
    writeFile(settings, "{\"urlOpenerProgram\": \"" + script.string() + "\"}");
    ::setenv("KEEPSAKE_SETTINGS", settings.c_str(), 1);
    return script.parent_path() / "opener.url";
}

// A complete promotion except for the icon's URL, which the first test adds because it needs a
// running server. The identifier "promo-7" leads to the stored flag "ds-promo-7".
MoveApp sampleMoveApp() {
    MoveApp moveApp;
    moveApp.show = true;
    moveApp.showToAllUsers = true;
    moveApp.title = "Keep every memory";
    moveApp.description = "Our new app saves whole albums in one tap.";
    moveApp.appName = "Albumly";
    moveApp.appSubtitle = "Photo albums";
    moveApp.appURL = "https://apps.example.org/albumly";
    moveApp.dontShowID = "promo-7";
    return moveApp;
}

// A screen at the root of a navigation stack in the key window, as the tab UI's are.
struct Stack {
    // The order matters: the window is made from the driver, and the navigation controller from
    // the screen it gets as its root.
    ui::testing::Driver driver;
    std::shared_ptr<ui::Window> window = ui::Window::make(&driver.window());
    std::shared_ptr<ui::ViewController> screen = ui::ViewController::make();
    std::shared_ptr<ui::NavigationController> navigation = ui::ViewController::make<ui::NavigationController>(screen);

    // showPromoteView is given only a screen and a closure, so the promotion has to be in the
    // shared configuration before a test calls it. Every Stack overwrites the one left by the test
    // before.
    explicit Stack(MoveApp moveApp) {
        Globals::shared().conf.moveApp = std::move(moveApp);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver.finishTransitions();
    }
    // Looks for the overlay among the direct subviews of the screen's view and returns null once
    // it has been removed. The tests use that to tell whether the promotion is still up.
    std::shared_ptr<MTPromoteView> overlay() const {
        for (const auto& view : screen->view()->subviews()) {
            if (auto promote = std::dynamic_pointer_cast<MTPromoteView>(view)) return promote;
        }
        return nullptr;
    }
    bool edgeSwipeEnabled() { return navigation->interactivePopGestureRecognizer().isEnabled(); }
};

}  // namespace

// Checks the overlay at the start, halfway and at the end of its fade-in, on a clock that moves
// only when advanced.
TEST(MTPromoteView, ShowsTheConfiguredPromotionFadingInFromLarger) {
    // Declared before the stack and so destroyed after it, which keeps the server up for as long
    // as the overlay may load its icon.
    testsupport::LocalBackend backend;
    MoveApp moveApp = sampleMoveApp();
    moveApp.appIconURL = backend.url("/media/photo-thumb.jpeg");
    Stack stack(moveApp);
    core::testing::ConsoleCapture console;
    showPromoteView(stack.screen, [] {});

    auto overlay = stack.overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(stack.screen->view()->subviews().back(), overlay);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"initedFullsize"});
    // Size and place are read from bounds and centre here, since the overlay is still scaled by
    // 1.1 at this point.
    EXPECT_EQ(overlay->bounds(), (ui::Rect{0, 0, ui::HostWindow::kDefaultWidth, ui::HostWindow::kDefaultHeight}));
    EXPECT_EQ(overlay->center(), (ui::Point{ui::HostWindow::kDefaultWidth / 2, ui::HostWindow::kDefaultHeight / 2}));
    EXPECT_EQ(overlay->presentationTransform(), ui::AffineTransform::scale(1.1, 1.1));
    EXPECT_EQ(overlay->presentationAlpha(), 0);
    // The swipe is already off before the fade-in has moved, so the screen cannot be swiped away
    // from under the overlay at any time.
    EXPECT_FALSE(stack.edgeSwipeEnabled());

    // Every outlet is connected and filled.
    ASSERT_NE(overlay->contentView, nullptr);
    EXPECT_EQ(overlay->contentView->frame(), overlay->bounds());
    // The outlets are weak pointers, so they are locked before use. Checking these three first
    // covers those whose content is not compared below.
    ASSERT_TRUE(overlay->containerView.lock() && overlay->btnClose.lock() && overlay->imgViewIcon.lock());
    EXPECT_EQ(overlay->lblAppTitle.lock()->text(), "Albumly");
    EXPECT_EQ(overlay->lblAppSubtitle.lock()->text(), "Photo albums");
    EXPECT_EQ(overlay->lblTitle.lock()->text(), "Keep every memory");
    EXPECT_EQ(overlay->lblDescription.lock()->text(), "Our new app saves whole albums in one tap.");
    EXPECT_EQ(overlay->btnPrimary.lock()->title(), "Download Now");
    EXPECT_EQ(overlay->btnSecondary.lock()->title(), "Don't Show Again");

    stack.driver.advance(MTPromoteView::kShowSeconds / 2);
    EXPECT_GT(overlay->presentationAlpha(), 0);
    EXPECT_LT(overlay->presentationAlpha(), 1);
    stack.driver.advance(MTPromoteView::kShowSeconds / 2);
    EXPECT_EQ(overlay->presentationAlpha(), 1);
    EXPECT_TRUE(overlay->presentationTransform().isIdentity());

    // The icon is fetched from the local server in real time, so this waits on the run loop;
    // advancing the virtual clock would not bring it.
    EXPECT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return overlay->imgViewIcon.lock()->image() != nullptr; }));
    stack.driver.savePng("promote-view");
}

// Grows the window while the promotion shows. The overlay must follow the new size, keep its card
// centred and go on blocking what lies beneath.
TEST(MTPromoteView, AGrowingWindowStaysCoveredWithTheCardInItsMiddle) {
    Stack stack(sampleMoveApp());
    // A control beneath, where only the grown window reaches.
    auto beneath = std::make_shared<ui::Button>();
    beneath->setFrame({600, 850, 120, 40});
    int taps = 0;
    beneath->addAction(ui::ControlEvent::touchUpInside, [&] { ++taps; });
    // Added before the promotion is shown, so that the overlay ends up above it.
    stack.screen->view()->addSubview(beneath);
    showPromoteView(stack.screen, [] {});
    stack.driver.advance(MTPromoteView::kShowSeconds);
    auto overlay = stack.overlay();
    ASSERT_NE(overlay, nullptr);

    stack.driver.window().resizeTo({800, 900});
    stack.driver.root().layoutIfNeeded();
    EXPECT_EQ(overlay->frame(), (ui::Rect{0, 0, 800, 900}));
    EXPECT_EQ(overlay->contentView->frame(), (ui::Rect{0, 0, 800, 900}));
    const ui::Rect card = overlay->containerView.lock()->frame();
    // The card's middle must be half of the new size: 800 / 2 = 400 across and 900 / 2 = 450 down.
    EXPECT_DOUBLE_EQ(card.x + card.width / 2, 400);
    EXPECT_DOUBLE_EQ(card.y + card.height / 2, 450);
    // The button spans x 600 to 720 and y 850 to 890, inside the grown window. A tap there would
    // count if the overlay had kept its old size.
    stack.driver.tap(*beneath);
    EXPECT_EQ(taps, 0) << "the control beneath the overlay does not react";
    stack.driver.savePng("promote-view-grown");
}

// The three buttons close the overlay in the same way but differ in what follows: the close button
// runs the closure, the secondary one stores the flag, and the primary one opens the URL.
TEST(MTPromoteView, EachButtonClosesItAndLeavesItsOwnFollowUp) {
    const fs::path opened = useRecordingOpener();
    struct Case {
        const char* button;
        bool closeRuns;
        bool flagStored;
        std::optional<std::string> openedUrl;
    };
    // btnPrimary has to stay last. It is the one case that creates the recorded file, and the
    // cases before it check that no such file exists.
    const Case cases[] = {
        {"btnClose", true, false, std::nullopt},
        {"btnSecondary", false, true, std::nullopt},
        {"btnPrimary", false, false, "https://apps.example.org/albumly"},
    };
    auto& defaults = core::UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Stack stack(sampleMoveApp());
        int closeRuns = 0;
        bool goneWhenRun = false;
        // The closure also notes whether the overlay was already gone, so it is checked to run
        // after the removal and not just to run.
        showPromoteView(stack.screen, [&] {
            ++closeRuns;
            goneWhenRun = stack.overlay() == nullptr;
        });
        stack.driver.advance(MTPromoteView::kShowSeconds);
        // Held weakly so that the test itself does not keep the overlay alive; otherwise the check
        // for expired() below could not succeed.
        std::weak_ptr<MTPromoteView> overlay = stack.overlay();

        stack.driver.tap(c.button);
        stack.driver.advance(MTPromoteView::kCloseSeconds / 2);
        ASSERT_NE(stack.overlay(), nullptr);
        // Halfway through, the content view is what fades and grows, while the overlay is still in
        // place and the edge swipe still off.
        EXPECT_LT(overlay.lock()->contentView->presentationAlpha(), 1);
        EXPECT_GT(overlay.lock()->contentView->presentationTransform().a, 1);
        EXPECT_FALSE(stack.edgeSwipeEnabled());
        stack.driver.advance(MTPromoteView::kCloseSeconds);
        stack.driver.runUntilIdle();

        EXPECT_EQ(stack.overlay(), nullptr);
        EXPECT_TRUE(overlay.expired());  // and with it the hold on the screen
        EXPECT_TRUE(stack.edgeSwipeEnabled());
        EXPECT_EQ(closeRuns, c.closeRuns ? 1 : 0);
        EXPECT_EQ(goneWhenRun, c.closeRuns);
        EXPECT_EQ(defaults.boolForKey("ds-promo-7"), c.flagStored);
        if (c.openedUrl) {
            // The opener runs as a separate program, so its file appears some time after the tap
            // and has to be waited for.
            EXPECT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return fs::exists(opened); }));
            EXPECT_EQ(readFile(opened), c.openedUrl);
        } else {
            EXPECT_FALSE(fs::exists(opened));
        }
        // The defaults outlast the stack. Without this, the flag stored by btnSecondary would
        // still be set when the btnPrimary case expects it to be unset.
        defaults.removeObject("ds-promo-7");
    }
}

// Separates an empty identifier, which hides the button, from a missing one, which leaves it
// visible but has nothing to store.
TEST(MTPromoteView, DontShowAgainIsHiddenOnlyForAnEmptyIdentifier) {
    struct Case {
        const char* name;
        std::optional<std::string> dontShowID;
        bool hidden;
    };
    // The absent case comes before the named one on purpose of its last check: "ds-promo-8" stays
    // stored once the named case has run, and the absent case expects to find nothing there.
    const Case cases[] = {{"empty", "", true}, {"absent", std::nullopt, false}, {"named", "promo-8", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MoveApp moveApp = sampleMoveApp();
        moveApp.dontShowID = c.dontShowID;
        moveApp.appURL = "not a url";
        Stack stack(moveApp);
        showPromoteView(stack.screen, [] {});
        stack.driver.advance(MTPromoteView::kShowSeconds);
        auto overlay = stack.overlay();
        EXPECT_EQ(overlay->btnSecondary.lock()->isHidden(), c.hidden);
        // The card ends the same distance below its last visible button either way.
        stack.driver.root().layoutIfNeeded();
        // With the secondary button hidden, the primary one is the last visible. The card has to
        // shrink to it, or the margin of 16 measured below would come out larger.
        auto last = (c.hidden ? overlay->btnPrimary : overlay->btnSecondary).lock();
        auto card = overlay->containerView.lock();
        EXPECT_DOUBLE_EQ(card->bounds().height - last->convertRect(last->bounds(), card.get()).maxY(), 16);
        if (c.hidden) {
            stack.driver.savePng("promote-view-no-dont-show");
            // There is no visible secondary button to tap in this case, so the rest does not
            // apply.
            continue;
        }
        // Without an identifier nothing is stored, so the promotion comes back next launch.
        stack.driver.tap("btnSecondary");
        stack.driver.advance(MTPromoteView::kCloseSeconds);
        EXPECT_EQ(stack.overlay(), nullptr);
        // Asks whether a value exists under the key and not whether it is true, so a stored false
        // would be noticed as well.
        EXPECT_EQ(core::UserDefaults::standard().typeForKey("ds-promo-8").has_value(), c.dontShowID.has_value());
    }
}
