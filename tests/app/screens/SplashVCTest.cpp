// A failed configuration request leaves the splash screen with the alert that the network
// test chooses; "Try Again" (also Return) repeats the request and a success goes on to the tabs.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <fstream>

#include "app/AppClasses.h"
#include "app/backend/Reachability.h"
#include "app/screens/AppDelegate.h"
#include "app/screens/SplashVC.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/TabBarController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/testing/Driver.h"
#include "tests/support/LocalBackend.h"

using core::testing::RunLoop;

namespace {

std::filesystem::path writeFile(const std::string& name, const std::string& text) {
    const auto file = core::Paths::home() / name;
    std::ofstream(file) << text;
    return file;
}

void pointAt(const std::string& baseUrl) {
    writeFile("settings.json", R"({"backendBaseURL": ")" + baseUrl + R"("})");
    ::setenv("KEEPSAKE_SETTINGS", (core::Paths::home() / "settings.json").c_str(), 1);
}

std::shared_ptr<ui::AlertController> waitForAlert(ui::testing::Driver& driver) {
    RunLoop::current().waitUntil([&] { return driver.topAlert() != nullptr; }, 30);
    driver.finishTransitions();
    return driver.topAlert();
}

bool showsTabs() {
    return std::dynamic_pointer_cast<ui::TabBarController>(AppDelegate::shared().window->rootViewController()) != nullptr;
}

}  // namespace

TEST(SplashVC, AFailingBackendOnAUsableNetworkOffersRetryAndMailThenRetrySucceeds) {
    if (!Reachability::isConnectedToNetwork()) GTEST_SKIP() << "this machine has no usable default route";
    // A value of the wrong type fails the whole reply; the devserver reads the file afresh each time.
    const auto config = writeFile("config.json", R"({"isR": "yes"})");
    testsupport::LocalBackend backend(config);
    pointAt(backend.apiBaseUrl());
    core::testing::ConsoleCapture console;
    ui::testing::Driver driver;
    ASSERT_TRUE(AppDelegate::shared().launch(registerAppClasses, &driver.window()));

    auto alert = waitForAlert(driver);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "Connection Error");
    EXPECT_EQ(alert->message(), "The server cannot be reached.");
    EXPECT_EQ(alert->actionTitles(), (std::vector<std::string>{"Try Again", "Send Mail"}));
    EXPECT_TRUE(console.hasLineStartingWith("Error: "));
    EXPECT_NE(std::dynamic_pointer_cast<SplashVC>(AppDelegate::shared().window->rootViewController()), nullptr);
    driver.savePng("splash-connection-error");

    // Neither action merely closes the alert, so Escape leaves it up.
    driver.key(ui::KeyPress::Key::escape);
    driver.finishTransitions();
    EXPECT_EQ(driver.topAlert(), alert);

    writeFile("config.json", R"({"isR": true})");
    // Return runs the first action, "Try Again".
    driver.key(ui::KeyPress::Key::returnKey);
    driver.finishTransitions();
    EXPECT_TRUE(RunLoop::current().waitUntil(showsTabs, 30));
}

TEST(SplashVC, WithoutANetworkEachFailureShowsTheServerErrorWithRetryOnly) {
    // A network namespace of our own holds only a down loopback and no route.
    if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        GTEST_SKIP() << "cannot enter a new network namespace here (needs root or user namespaces)";
    }
    ASSERT_FALSE(Reachability::isConnectedToNetwork());
    pointAt("http://127.0.0.1:9/api/orvel");
    ui::testing::Driver driver;
    ASSERT_TRUE(AppDelegate::shared().launch(registerAppClasses, &driver.window()));

    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        auto alert = waitForAlert(driver);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), "Server Error");
        EXPECT_EQ(alert->message(), "Please check your internet connection.");
        EXPECT_EQ(alert->actionTitles(), std::vector<std::string>{"Try Again"});
        if (attempt == 1) driver.savePng("splash-server-error");
        // The last alert stays, so no request is in flight when the test ends.
        if (attempt == 3) break;
        if (attempt == 1) {
            ASSERT_TRUE(driver.tapAlertAction("Try Again"));
        } else {
            driver.key(ui::KeyPress::Key::returnKey);
        }
        driver.finishTransitions();
        // Without a route the retry fails at once, so the next alert may already be up: it must be a new one.
        EXPECT_NE(driver.topAlert(), alert);
    }
    EXPECT_FALSE(showsTabs());
}
