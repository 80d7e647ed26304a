// The launch from the delegate to the tab UI against the devserver: the idle timer goes off,
// the configuration is stored whole, the mediation SDK gets its settings and "BaseTab"
// replaces the splash screen once, without animation.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "app/AppClasses.h"
#include "app/backend/Globals.h"
#include "app/screens/AppDelegate.h"
#include "app/screens/SplashVC.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/services/MediationSdk.h"
#include "platform/ui/controllers/Application.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/TabBarController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/testing/Driver.h"
#include "tests/support/LocalBackend.h"

using core::testing::RunLoop;

namespace {

// The unnamed stream closes at the end of its statement, so the text is on disk before the path is
// returned.
std::filesystem::path writeFile(const std::string& name, const std::string& text) {
    const auto file = core::Paths::home() / name;
    std::ofstream(file) << text;
    return file;
}

// Serves `configuration`, points the application at the devserver and launches it into the
// driver's window; returns once the tab UI is the root.
struct Launch {
    // The backend has to exist before the settings can be written, because they contain its
    // address. The settings variable is in turn set before the launch, so that the application
    // finds the devserver.
    explicit Launch(const std::string& configuration) : backend(writeFile("config.json", configuration)) {
        writeFile("settings.json", R"({"backendBaseURL": ")" + backend.apiBaseUrl() +
                                       R"(", "termsOfServiceURL": "https://keepsake.app/terms",
                                       "privacyPolicyURL": "not a url"})");
        ::setenv("KEEPSAKE_SETTINGS", (core::Paths::home() / "settings.json").c_str(), 1);
        launched = AppDelegate::shared().launch(registerAppClasses, &driver.window());
        // Leaves splash null and handedOver false, so a test that asserts either of them stops
        // there.
        if (!launched) return;
        // Taken before the run loop turns, while the splash screen is still the root. The cast
        // gives null if the root is of another type.
        splash = std::dynamic_pointer_cast<SplashVC>(AppDelegate::shared().window->rootViewController());
        handedOver = RunLoop::current().waitUntil(
            [] { return std::dynamic_pointer_cast<ui::TabBarController>(AppDelegate::shared().window->rootViewController()) != nullptr; },
            30);
    }
    // Members are built in this order, so the console is already being captured and the window
    // exists when the constructor body launches the application.
    testsupport::LocalBackend backend;
    core::testing::ConsoleCapture console;
    ui::testing::Driver driver;
    bool launched = false;
    // Shared ownership keeps the splash screen alive after it has been replaced, so a test can
    // still ask whether it is visible.
    std::shared_ptr<SplashVC> splash;
    bool handedOver = false;
};

}  // namespace

TEST(AppStart, StoresTheConfigurationStartsTheSdkAndShowsTheTabsWithoutAnimation) {
    // The "unknown" key has no counterpart in the expected configuration below and must not keep
    // the other fields from being stored.
    Launch launch(R"({"isR": false, "maxLimit": 7, "lastVersion": "1.0.0", "unknown": [1]})");
    ASSERT_TRUE(launch.launched);
    ASSERT_NE(launch.splash, nullptr) << "the initial scene is the splash screen";
    EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled());
    ASSERT_TRUE(launch.handedOver);

    // Replaced at once: no transition runs and the splash screen is gone from the window.
    EXPECT_EQ(ui::ViewController::transitionsInFlight(), 0);
    EXPECT_FALSE(launch.splash->isVisible());
    auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(AppDelegate::shared().window->rootViewController());
    ASSERT_EQ(tabs->viewControllers().size(), 3u);
    auto find = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers()[0]);
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->topViewController()->isVisible());

    // Starts from the defaults, so the comparison also requires that fields not served keep their
    // default values.
    AppConfig expected;
    expected.isR = false, expected.maxLimit = 7, expected.lastVersion = "1.0.0";
    EXPECT_EQ(Globals::shared().conf, expected);
    const auto lines = launch.console.lines();
    // The word after "Success:" follows the served isR, not the outcome of the request: false here
    // although the launch succeeds, and "absent" when the field is missing. The next line carries
    // maxLimit, 7 in this case.
    const auto success = std::find(lines.begin(), lines.end(), "Success: false");
    ASSERT_NE(success, lines.end());
    ASSERT_NE(success + 1, lines.end());
    EXPECT_EQ(*(success + 1), "7");

    auto& sdk = services::MediationSdk::shared();
    ASSERT_TRUE(sdk.isInitialized());
    EXPECT_EQ(sdk.configuration()->sdkKey, core::Settings::shared().text("mediationSdkKey"));
    EXPECT_EQ(sdk.configuration()->mediationProvider, services::MediationSdk::kOwnMediationProvider);
    const auto& settings = *sdk.initializedSettings();
    EXPECT_EQ(settings.userIdentifier.size(), 36u);
    EXPECT_TRUE(settings.termsAndPrivacyPolicyFlowSettings.enabled);
    EXPECT_EQ(settings.termsAndPrivacyPolicyFlowSettings.termsOfServiceURL, "https://keepsake.app/terms");
    // The settings written by Launch hold "not a url" here. Such a value is dropped, while the
    // valid terms address is passed on and the flow stays enabled.
    EXPECT_EQ(settings.termsAndPrivacyPolicyFlowSettings.privacyPolicyURL, std::nullopt) << "not a valid URL";
    EXPECT_TRUE(settings.termsAndPrivacyPolicyFlowSettings.showTermsAndPrivacyPolicyAlertInGDPR);
    // The SDK key must not show up in any console line captured up to the handover.
    for (const auto& line : lines) EXPECT_EQ(line.find(sdk.configuration()->sdkKey), std::string::npos) << line;

    // Nothing brings the splash screen back.
    RunLoop::current().advance(5);
    // Compares the pointers, so a newly built tab controller would fail here as well as a
    // returning splash screen.
    EXPECT_EQ(AppDelegate::shared().window->rootViewController(), tabs);
    launch.driver.savePng("app-start-tabs");
}

// An empty object is a valid answer: the tabs still appear and the stored configuration equals a
// default-constructed one.
TEST(AppStart, AConfigurationWithEveryFieldAbsentIsASuccess) {
    Launch launch("{}");
    ASSERT_TRUE(launch.handedOver);
    EXPECT_EQ(Globals::shared().conf, AppConfig{});
    EXPECT_TRUE(launch.console.hasLineStartingWith("Success: absent"));
}
