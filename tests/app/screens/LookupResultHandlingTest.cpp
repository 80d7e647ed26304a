// The shared handling of a lookup's reply: every road to "No Result" with its message and
// buttons, and "Try Again", which looks the same link up again under the overlay.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "app/screens/LoadingManager.h"
#include "app/screens/LookupResultHandling.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/testing/Driver.h"
#include "tests/support/LocalBackend.h"

using core::testing::RunLoop;

namespace {

// Builds a reply with just the three fields that the handling is tested on. A nullopt stands for a
// field the reply did not contain, which is not the same as an empty value.
HomeModel reply(std::optional<PostResponse> postResponse, std::optional<std::string> errorText,
                std::optional<bool> advancedError) {
    HomeModel model;
    model.postResponse = std::move(postResponse);
    model.errorText = std::move(errorText);
    model.advancedError = advancedError;
    return model;
}

// Keeps a missing media list apart from an empty one, as the handling has to cope with both.
PostResponse withMedia(std::optional<std::vector<Media>> allMedia) {
    PostResponse response;
    response.allMedia = std::move(allMedia);
    return response;
}

// A plain screen as the window's root, the one that looked the post up.
struct Screen {
    Screen() {
        window = ui::Window::make(&driver.window());
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    // The driver is declared ahead of the window, so it is built before the constructor asks it
    // for the host window and destroyed after the window.
    ui::testing::Driver driver;
    std::shared_ptr<ui::ViewController> screen = ui::ViewController::make();
    std::shared_ptr<ui::Window> window;
};

}  // namespace

// Each case is a different way of having no media. The alert must carry the right message and
// buttons, and closing it must neither leave anything presented nor start another lookup.
TEST(LookupResultHandling, EveryReplyWithoutMediaEndsInNoResultWithItsMessageAndButtons) {
    const std::vector<std::string> all{"Try Again", "Send Mail", "OK"};
    const std::vector<std::string> okOnly{"OK"};
    struct Case {
        const char* name;
        NetworkManager::Result<HomeModel> result;
        std::optional<std::string> message;
        std::vector<std::string> buttons;
        std::optional<ui::KeyPress::Key> closeKey;  // pressed instead of tapping OK
    };
    using Key = ui::KeyPress::Key;
    // A failed call shows a fixed "Not found" and not the error's own "boom", while a reply shows
    // its errorText, or no message if that is missing. Only an advancedError that is present and
    // false cuts the buttons down to OK; absent and true both keep all three.
    const Case cases[] = {
        {"a failed call", tl::unexpected(NetworkError::serverError("boom")), "Not found", all, std::nullopt},
        {"no postResponse", reply(std::nullopt, "Gone", std::nullopt), "Gone", all, Key::returnKey},
        {"no allMedia", reply(withMedia(std::nullopt), "Private", true), "Private", all, Key::escape},
        {"an empty allMedia", reply(withMedia(std::vector<Media>{}), "Empty", std::nullopt), "Empty", all, std::nullopt},
        {"no errorText", reply(std::nullopt, std::nullopt, std::nullopt), std::nullopt, all, std::nullopt},
        {"advancedError false", reply(std::nullopt, "Removed", false), "Removed", okOnly, Key::escape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen ui;
        // Capturing starts before the reply is handled, since the line with the first item is
        // printed on the way.
        core::testing::ConsoleCapture console;
        handleHomeResponse(ui.screen, c.result, "https://www.facebook.com/p/1");
        // The queue is run first so that the alert gets presented, and then its transition is
        // finished so that it can be read and tapped.
        ui.driver.runUntilIdle();
        ui.driver.finishTransitions();
        auto alert = ui.driver.topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), "No Result");
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->actionTitles(), c.buttons);
        // The printed line is checked only for replies that arrived; a failed call has no model to
        // take an item from.
        if (c.result) {
            EXPECT_EQ(console.lines(), std::vector<std::string>{""}) << "no first item, an empty line";
        }
        if (std::string(c.name) == "a failed call") ui.driver.savePng("lookup-no-result");
        // Return and Escape have to end like a tap on OK. With three buttons on the alert, this
        // also shows that neither key triggers "Try Again", which would bring up the loading
        // overlay.
        if (c.closeKey) {
            ui.driver.key(*c.closeKey);
        } else {
            ASSERT_TRUE(ui.driver.tapAlertAction("OK"));
        }
        ui.driver.finishTransitions();
        EXPECT_EQ(ui.driver.topAlert(), nullptr);
        EXPECT_EQ(ui.screen->presentedViewController(), nullptr) << "OK only closes the alert";
        EXPECT_EQ(LoadingManager::shared().overlayView(), nullptr) << "no lookup again";
    }
}

TEST(LookupResultHandling, TheFirstMediaUrlIsPrintedOnOneLineWithControlCharactersEscaped) {
    Media forged;
    forged.url = "https://cdn.example/a.jpg\n✅ Post koleksiyona eklendi\x1b[2K\r";
    Screen ui;
    core::testing::ConsoleCapture console;
    handleHomeResponse(ui.screen, reply(withMedia(std::vector<Media>{forged}), std::nullopt, std::nullopt),
                       "https://www.facebook.com/p/1");
    // The line is printed during the call itself, so it is there before the queue has run. The
    // ASSERT guards front(), which is undefined on an empty vector.
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines().front(), "https://cdn.example/a.jpg\\u{A}✅ Post koleksiyona eklendi\\u{1B}[2K\\u{D}");
    // Lets the work started by the call finish while this test's screen still exists.
    ui.driver.runUntilIdle();
    ui.driver.finishTransitions();
}

TEST(LookupResultHandling, TryAgainLooksTheSameLinkUpUnderTheOverlayAndHandlesTheReplyAlike) {
    testsupport::LocalBackend backend;
    const auto settings = core::Paths::home() / "settings.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the environment variable points to it.
    std::ofstream(settings) << R"({"backendBaseURL": ")" + backend.apiBaseUrl() + R"("})";
    ::setenv("KEEPSAKE_SETTINGS", settings.c_str(), 1);

    Screen ui;
    // The devserver answers a link that mentions "nomedia" without media.
    const std::string link = "https://www.facebook.com/nomedia/1";
    // The first failure is made by hand and needs no server. Only "Try Again" sends a request to
    // the local backend, with the link passed here.
    handleHomeResponse(ui.screen, tl::unexpected(NetworkError::unknown()), link);
    ui.driver.runUntilIdle();
    ui.driver.finishTransitions();
    ASSERT_TRUE(ui.driver.tapAlertAction("Try Again"));
    ui.driver.finishTransitions();
    ui.driver.runUntilIdle();
    EXPECT_NE(LoadingManager::shared().overlayView(), nullptr);
    // The reply comes over a real connection, which the virtual clock does not drive, so the real
    // run loop is waited on, up to a limit of 30.
    ASSERT_TRUE(RunLoop::current().waitUntil([&] { return ui.driver.topAlert() != nullptr; }, 30));
    ui.driver.finishTransitions();
    auto alert = ui.driver.topAlert();
    EXPECT_EQ(alert->alertTitle(), "No Result");
    // This text comes from the server's reply. A failed call would have read "Not found", so it
    // proves that the second lookup got through.
    EXPECT_EQ(alert->message(), "We could not find any photo or video in this post.");
    EXPECT_EQ(alert->actionTitles(), (std::vector<std::string>{"Try Again", "Send Mail", "OK"}));
    // Gives the overlay time to fade out. It must not stay behind once the second alert is up.
    ui.driver.advance(1);
    EXPECT_EQ(LoadingManager::shared().overlayView(), nullptr);
}
