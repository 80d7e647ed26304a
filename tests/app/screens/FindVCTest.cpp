// The main search screen in the real tab UI against the devserver: a find hands the reply
// on by isR, a keyword in the text answers with its promotion instead, the launch prompts
// end in the update check, the paste and clear buttons take turns, and a lookup under way
// keeps the window covered when it grows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "app/AppClasses.h"
#include "app/backend/Globals.h"
#include "app/backend/NetworkManager.h"
#include "app/backend/Reachability.h"
#include "app/library/views/CollectionSelector.h"
#include "app/screens/FindVC.h"
#include "app/screens/LoadingManager.h"
#include "app/screens/PostDetailVC.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/TabBarController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/storyboard/Storyboard.h"
#include "platform/ui/testing/Driver.h"
#include "tests/support/LocalBackend.h"

using core::testing::RunLoop;

namespace {

// The devserver, with the application pointed at it before the first backend call.
struct Backend {
    // The server member is constructed before this body runs, so its base URL is already known
    // here.
    Backend() {
        const auto file = core::Paths::home() / "settings.json";
        // The stream is a temporary, closed at the end of this statement, so the settings file is
        // complete before the environment variable points at it.
        std::ofstream(file) << R"({"backendBaseURL": ")" + server.apiBaseUrl() + R"("})";
        ::setenv("KEEPSAKE_SETTINGS", file.c_str(), 1);
    }
    testsupport::LocalBackend server;
};

// The main storyboard's tab UI in a driver's window, under the configuration given.
struct Tabs {
    // The configuration goes in before the storyboard is loaded, because the launch prompts that
    // depend on it come up while this constructor runs the window. Classes are registered before
    // the scenes that name them are instantiated.
    explicit Tabs(const AppConfig& configuration) {
        Globals::shared().conf = configuration;
        registerAppClasses();
        auto board = ui::Storyboard::named("Main");
        // An exception, since GoogleTest's fatal assertions cannot be used in a constructor; the
        // test then fails with the storyboard's first error.
        if (!board) throw std::runtime_error(board.error().front());
        tabs = (*board)->instantiateViewController<ui::TabBarController>("BaseTab");
        window = ui::Window::make(&driver.window());
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        navigation = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().front());
        find = std::dynamic_pointer_cast<FindVC>(navigation->topViewController());
        // Settles the first display, so a test starts with any launch prompt already on screen.
        driver.runUntilIdle();
        driver.finishTransitions();
    }
    void enter(const std::string& text) {
        // The tap gives the field the focus, without which the typed text would have no field to
        // go to.
        driver.tap("textField");
        driver.type(text);
    }
    // Declared first and so destroyed last: the window below is built on the driver's window and
    // must go before it.
    ui::testing::Driver driver;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<FindVC> find;
};

// Passing nullopt leaves isR absent, which is a different case from false.
AppConfig withIsR(std::optional<bool> isR) {
    AppConfig configuration;
    configuration.isR = isR;
    return configuration;
}

}  // namespace

// Both ways of starting a find, Return and the button, are covered along with the three states of
// isR. Each case builds its own tab UI, while the server is shared by all of them.
TEST(FindVC, AFoundPostOpensTheDetailScreenWhenIsRIsFalseElseTheCollectionSheet) {
    Backend backend;
    struct Case {
        const char* name;
        std::optional<bool> isR;
        bool byReturn;
    };
    const Case cases[] = {{"isR false, Return", false, true}, {"isR absent, find button", std::nullopt, false},
                          {"isR true, find button", true, false}};
    const std::string link = "https://www.facebook.com/share/p/1a2b3c";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tabs ui(withIsR(c.isR));
        ASSERT_NE(ui.find, nullptr);
        ui.enter(link);
        if (c.byReturn) {
            ui.driver.key(ui::KeyPress::Key::returnKey);
        } else {
            ui.driver.tap("findButton");
        }
        // Runs what the tap or key set off without waiting for the server's reply, so the overlay
        // can still be seen in the checks that follow.
        ui.driver.runUntilIdle();
        EXPECT_NE(LoadingManager::shared().overlayView(), nullptr) << "the overlay shows while the lookup runs";
        EXPECT_FALSE(ui.find->textField.lock()->isEditing()) << "the keyboard closes";

        // An absent optional does not equal false, so only the first case enters this branch;
        // absent and true both expect the sheet.
        if (c.isR == false) {
            // The reply comes over a real connection, so the screen is polled for instead of being
            // expected after a fixed step.
            ASSERT_TRUE(RunLoop::current().waitUntil(
                [&] { return std::dynamic_pointer_cast<PostDetailVC>(ui.navigation->topViewController()) != nullptr; }, 30));
            auto detail = std::dynamic_pointer_cast<PostDetailVC>(ui.navigation->topViewController());
            EXPECT_EQ(detail->postURL, link);
            ASSERT_EQ(detail->medias.size(), 3u) << "the devserver's photo and two videos";
            EXPECT_EQ(detail->medias[0].url, backend.server.url("/media/photo.jpeg"));
            ui.driver.finishTransitions();
            ui.driver.advance(1);
            ui.driver.savePng("find-detail");
        } else {
            // Looked up afresh at each call, since the sheet is presented only once the reply is
            // in. It is presented by the tab controller, not by the find screen.
            auto presented = [&] { return std::dynamic_pointer_cast<CollectionSelectorViewController>(ui.tabs->presentedViewController()); };
            ASSERT_TRUE(RunLoop::current().waitUntil([&] { return presented() != nullptr; }, 30));
            auto sheet = presented();
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->post.url, link);
            EXPECT_EQ(sheet->post.thumbnail, "");
            EXPECT_FALSE(sheet->post.isVideo) << "the first item is the photo";
            EXPECT_EQ(sheet->post.id.size(), 36u);
            EXPECT_EQ(sheet->post.date, Globals::shared().todayDateString());
            EXPECT_EQ(sheet->delegate.lock(), ui.find);
        }
        ui.driver.advance(1);
        EXPECT_EQ(LoadingManager::shared().overlayView(), nullptr) << "the reply hides the overlay";
    }
}

// The expected title names the winning entry, or is absent where no keyword matches and an
// ordinary lookup must run instead.
TEST(FindVC, AKeywordInTheTextAnswersWithTheLastMatchingPromotionInsteadOfALookup) {
    Backend backend;
    // The texts are derived from the title, so the alert can be checked from the title alone:
    // "Book" must show the message "About Book".
    auto promotion = [](std::optional<std::string> keyword, std::string title) {
        return AppPromote{std::move(keyword), title, "About " + title, "https://keepsake.app/" + title};
    };
    AppConfig configuration;
    // The order matters, because the last match wins: "face" stands before the entry without a
    // keyword and before "book". The last keyword uses the single-character form of é, which the
    // input below spells as e plus a combining accent.
    configuration.appPromote = std::vector<AppPromote>{
        promotion("face", "Face"),  promotion(std::nullopt, "Text"), promotion("book", "Book"),
        promotion("", "Empty"),     promotion("Insta", "Insta"),     promotion("caf\u00e9", "Cafe")};
    struct Case {
        const char* input;
        std::optional<std::string> title;
    };
    // In "facebook.com/post", "face" matches at position 0 and "book" at 4, and Book wins as the
    // later entry. In the second input both "face" and the default "text" match, and Text wins for
    // the same reason, although "text" comes earlier in the input.
    const Case cases[] = {
        {"facebook.com/post", "Book"},        // both match: the later entry wins, whatever the positions
        {"a text about a face", "Text"},      // no keyword stands for "text"
        {"Instagram", "Insta"},
        {"cafe\u0301 menu", "Cafe"},          // canonically equal
        {"instagram", std::nullopt},          // case counts
        {"nothing here", std::nullopt},       // the empty keyword matches nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Tabs ui(configuration);
        ui.enter(c.input);
        ui.driver.tap("findButton");
        ui.driver.runUntilIdle();
        ui.driver.finishTransitions();
        auto alert = ui.driver.topAlert();
        if (!c.title) {
            // No alert alone would also fit a button that did nothing, so the case goes on to wait
            // for a lookup's result. This configuration leaves isR absent, so that result is the
            // collection sheet.
            EXPECT_EQ(alert, nullptr);
            // The real lookup's answer, the collection sheet, shows that a lookup was made.
            EXPECT_TRUE(RunLoop::current().waitUntil([&] { return ui.tabs->presentedViewController() != nullptr; }, 30))
                << "a lookup started";
            ui.driver.advance(1);
            continue;
        }
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), *c.title);
        EXPECT_EQ(alert->message(), "About " + *c.title);
        EXPECT_EQ(alert->actionTitles(), (std::vector<std::string>{"Download", "Cancel"}));
        // The overlay shows while a lookup runs, so its absence tells that the promotion took the
        // lookup's place.
        EXPECT_EQ(LoadingManager::shared().overlayView(), nullptr) << "no lookup";
        if (*c.title == "Book") ui.driver.savePng("find-promotion");
        ASSERT_TRUE(ui.driver.tapAlertAction("Cancel"));
        ui.driver.finishTransitions();
        // Cancelling leaves the typed text in the field.
        EXPECT_EQ(ui.find->textField.lock()->text(), c.input);
        EXPECT_EQ(ui.driver.topAlert(), nullptr);
    }
}

// Only a difference between the versions counts, not which one is higher, and an empty or absent
// version never prompts.
TEST(FindVC, TheLaunchPromptsEndInTheUpdateCheckWhenTheConfigurationNamesAnotherVersion) {
    Backend backend;
    // Taken from the application itself, so the case for the running version holds whatever that
    // version is.
    const std::string running = Globals::shared().appVersion;
    // An empty version here would turn the running version case into a repeat of the empty one.
    ASSERT_FALSE(running.empty());
    // Both flags stay optional, so a case can leave one out instead of setting it to false.
    auto moveApp = [](std::optional<bool> show, std::optional<bool> toAll) {
        MoveApp promotion;
        promotion.show = show, promotion.showToAllUsers = toAll;
        return promotion;
    };
    struct Case {
        const char* name;
        std::optional<std::string> lastVersion;
        std::optional<MoveApp> moveApp;
        bool prompts;
    };
    // 0.9 and 99.0 both prompt, one below and one above the running version. In the last two rows
    // a promotion is configured but either lacks showToAllUsers or has show set to false, and the
    // update prompt must still come up.
    const Case cases[] = {
        {"an older version", "0.9", std::nullopt, true},
        {"a newer version", "99.0", std::nullopt, true},
        {"the running version", running, std::nullopt, false},
        {"empty", "", std::nullopt, false},
        {"absent", std::nullopt, std::nullopt, false},
        {"the promotion shown to some users only", "0.9", moveApp(true, std::nullopt), true},
        {"the promotion not shown", "0.9", moveApp(false, true), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig configuration;
        configuration.lastVersion = c.lastVersion;
        configuration.moveApp = c.moveApp;
        Tabs ui(configuration);
        auto alert = ui.driver.topAlert();
        // Compares both ways: a missing prompt fails the case, and so does an unexpected one.
        ASSERT_EQ(alert != nullptr, c.prompts);
        if (!alert) continue;
        EXPECT_EQ(alert->alertTitle(), "Update Available");
        EXPECT_EQ(alert->message(), "Please update the app to use the new features.");
        EXPECT_EQ(alert->actionTitles(), (std::vector<std::string>{"Update", "Cancel"}));
        if (std::string(c.name) == "an older version") ui.driver.savePng("find-update");
    }
}

// Exactly one of the two buttons shows at each step: paste while the field is empty, clear as soon
// as it holds text.
TEST(FindVC, PasteAndClearTakeTurnsWithTheFieldsText) {
    Backend backend;
    Tabs ui(withIsR(false));
    auto field = ui.find->textField.lock();
    auto paste = ui.find->pasteButton.lock();
    auto clear = ui.find->clearButton.lock();
    ASSERT_TRUE(field && paste && clear);
    // The pair reads paste first, then clear, each true when visible, so (true, false) is the
    // state of an empty field.
    auto showing = [&] { return std::pair{!paste->isHidden(), !clear->isHidden()}; };
    EXPECT_EQ(showing(), std::pair(true, false)) << "empty";
    // A single character is enough to swap the buttons.
    ui.enter("h");
    EXPECT_EQ(showing(), std::pair(false, true)) << "one character typed";
    ui.driver.tap("clearButton");
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(showing(), std::pair(true, false)) << "cleared";

    services::Pasteboard::general().setString("https://www.facebook.com/watch?v=42");
    ui.driver.tap("pasteButton");
    EXPECT_EQ(field->text(), "https://www.facebook.com/watch?v=42");
    EXPECT_EQ(showing(), std::pair(false, true)) << "pasted";
    // Clearing brings the paste button back, which the next tap needs. The clipboard is then
    // emptied, so this second paste has nothing to put into the field.
    ui.driver.tap("clearButton");
    services::Pasteboard::general().setString("");
    ui.driver.tap("pasteButton");
    ui.driver.runUntilIdle();
    EXPECT_EQ(field->text(), "");
    // Neither the paste of a link nor the empty one may start a find; that is left to the button
    // and the Return key.
    EXPECT_EQ(LoadingManager::shared().overlayView(), nullptr) << "a paste starts no lookup";
    ui.driver.savePng("find-empty");
}

// The overlay has to follow the window's new size, or a click on the uncovered part could start a
// second lookup while the first is still running.
TEST(FindVC, ALookupUnderWayKeepsTheWholeWindowCoveredWhenItGrows) {
    Backend backend;
    // With isR false the lookup ends in the detail screen, which the last check looks for.
    Tabs ui(withIsR(false));
    // Starts before the find, so the line printed for the first reply cannot be missed.
    core::testing::ConsoleCapture console;
    // The server holds back its reply to this address, which leaves time to resize and click while
    // the lookup is still under way.
    ui.enter("https://www.facebook.com/slowreply/1");
    ui.driver.tap("findButton");
    ui.driver.runUntilIdle();
    ui.driver.advance(LoadingManager::kFadeInSeconds);
    auto overlay = LoadingManager::shared().overlayView();
    ASSERT_NE(overlay, nullptr);

    ui.driver.window().resizeTo({800, 900});
    // Lays the views out at once, so the frames read next belong to the new size.
    ui.driver.root().layoutIfNeeded();
    EXPECT_EQ(overlay->frame(), (ui::Rect{0, 0, 800, 900}));
    // The card must move to the new centre: half of 800 is 400 and half of 900 is 450.
    const ui::Rect card = LoadingManager::shared().containerView()->frame();
    EXPECT_DOUBLE_EQ(card.x + card.width / 2, 400);
    EXPECT_DOUBLE_EQ(card.y + card.height / 2, 450);
    ui.driver.savePng("find-loading-grown");
    // The find button now reaches past where the window ended; a click there meets the overlay.
    ui.driver.tap("findButton");
    ui.driver.runUntilIdle();

    // The result handler prints the first media URL of each reply it handles.
    const auto handled = [&] {
        const auto lines = console.lines();
        // Counts the lines equal to the photo's URL, one for each reply that the find screen has
        // handled.
        return std::count(lines.begin(), lines.end(), backend.server.url("/media/photo.jpeg"));
    };
    // A lookup sent now goes after any second one that the click could have sent, and is held
    // back as long. The replies come on parallel connections in no fixed order, so wait for
    // this one and for the first lookup's.
    bool answered = false;
    // Sent straight through the network manager with its own callback, so its reply sets only the
    // flag and adds nothing to the count of handled replies.
    NetworkManager::shared().post(
        "/getHomeResponse", FacebookPostRequest{"https://www.facebook.com/slowreply/2", Reachability::makeRequestToken()},
        [&](NetworkManager::Result<HomeModel>) { answered = true; });
    // Both conditions are needed: the flag alone could be set before the first lookup's reply is
    // handled, and the count alone would leave no time for a second lookup to show itself.
    ASSERT_TRUE(RunLoop::current().waitUntil([&] { return answered && handled() > 0; }, 30));
    ui.driver.runUntilIdle();
    // The first tap accounts for 1; a count of 2 would mean that the click after the resize got
    // through the overlay.
    EXPECT_EQ(handled(), 1) << "one lookup";
    ui.driver.finishTransitions();
    EXPECT_NE(std::dynamic_pointer_cast<PostDetailVC>(ui.navigation->topViewController()), nullptr);
}
