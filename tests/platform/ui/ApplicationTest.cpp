// The application's windows, URLs and idle timer: "app-settings:" opens our own settings
// sheet, where photo-library access is changed in the real store.
#include <gtest/gtest.h>

#include "platform/media/PhotoLibrary.h"
#include "platform/ui/controllers/AppSettingsViewController.h"
#include "platform/ui/controllers/Application.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/testing/Driver.h"

using namespace ui;

TEST(Application, KnowsItsWindowsAndTheKeyWindow) {
    auto& app = Application::shared();
    ui::testing::Driver driver;
    auto first = Window::make(&driver.window());
    // Making a window does not make it key; that takes makeKeyAndVisible().
    EXPECT_EQ(app.keyWindow(), nullptr);
    first->makeKeyAndVisible();
    EXPECT_TRUE(first->isKeyWindow());
    EXPECT_EQ(app.firstConnectedScene().keyWindow(), first);
    ASSERT_EQ(app.windows().size(), 1u);
    // This drops the test's only reference. The window leaves the list and the key position at
    // once, so the application must not hold a strong reference of its own.
    first.reset();
    EXPECT_TRUE(app.windows().empty());
    EXPECT_EQ(app.keyWindow(), nullptr);
}

TEST(Application, OpensItsSettingsWherePhotoAccessChanges) {
    auto& app = Application::shared();
    auto& library = media::PhotoLibrary::shared();
    // The library is shared by the whole process, so the test sets the access it starts from
    // instead of relying on what ran before.
    library.setAuthorizationStatus(media::PhotoAuthorizationStatus::authorized);
    ui::testing::Driver driver;
    auto window = Window::make(&driver.window());
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    EXPECT_TRUE(app.canOpenURL(Application::kOpenSettingsURLString));
    std::optional<bool> opened;
    // The completion's flag and the presented sheet are both looked at only after
    // finishTransitions(), since neither exists when this call returns.
    app.openURL(Application::kOpenSettingsURLString, {}, [&](bool ok) { opened = ok; });
    EXPECT_EQ(root->presentedViewController(), nullptr) << "opening is queued, never inside the call";
    driver.finishTransitions();
    EXPECT_EQ(opened, true);
    // The cast gives null both when nothing is presented and when some other controller is, so the
    // assertion below covers both.
    auto settings = std::dynamic_pointer_cast<AppSettingsViewController>(root->presentedViewController());
    ASSERT_NE(settings, nullptr);
    // The screen beneath is only covered, as when the desktop's settings come to the front.
    EXPECT_TRUE(root->isVisible());

    // Each tap writes to the library straight away, before Done is pressed, so the status can be
    // read right after it.
    driver.tap("photoAccess:None");
    EXPECT_EQ(library.authorizationStatus(), media::PhotoAuthorizationStatus::denied);
    // Add-only access reads back as authorized through authorizationStatus() without an access
    // level.
    driver.tap("photoAccess:Add Photos Only");
    EXPECT_EQ(library.authorizationStatus(), media::PhotoAuthorizationStatus::authorized);
    driver.tap(*driver.findText("Done"));
    driver.finishTransitions();
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // Escape closes it as Done does.
    app.openURL(Application::kOpenSettingsURLString);
    // The sheet has to be fully up before Escape is sent, or the key could arrive with nothing to
    // close.
    driver.finishTransitions();
    ASSERT_NE(std::dynamic_pointer_cast<AppSettingsViewController>(root->presentedViewController()), nullptr);
    driver.key(KeyPress::Key::escape);
    driver.finishTransitions();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST(Application, TheIdleTimerFollowsTheScreenSaverInhibition) {
    auto& app = Application::shared();
    EXPECT_FALSE(app.isIdleTimerDisabled());
    app.setIdleTimerDisabled(true);
    EXPECT_TRUE(app.isIdleTimerDisabled());
    // Turned off again because the application object is shared and outlives this test.
    app.setIdleTimerDisabled(false);
    EXPECT_FALSE(app.isIdleTimerDisabled());
}
