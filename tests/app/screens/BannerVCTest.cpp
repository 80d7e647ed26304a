// The banner container of a storyboard scene is hidden on every appearance exactly when the
// configuration carries isR, whatever its value.
#include <gtest/gtest.h>

#include <optional>

#include "app/backend/Globals.h"
#include "app/screens/BannerVC.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/TabBarController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/storyboard/ClassRegistry.h"
#include "platform/ui/storyboard/Storyboard.h"
#include "platform/ui/testing/Driver.h"

namespace {

// A screen that brings its own viewWillAppear and calls the base first, as most screens do.
class ListVC : public BannerVC {
public:
    // Counted so that the test can prove its hide checks rest on real appearances, not on a flag
    // left over from an earlier one.
    int appearances = 0;
    void viewWillAppear(bool animated) override {
        // The hiding under test is reached through this call; the override adds nothing but the
        // count.
        BannerVC::viewWillAppear(animated);
        ++appearances;
    }
};

// Each tab's navigation controller has its own ListVC with its own banner, so the two tabs never
// share a container. Detail uses BannerVC itself, and Bare leaves the outlet out. The test asks
// for scenes by storyboardIdentifier, while tabs and root refer to the plain ids.
constexpr const char* kStoryboard = R"({"initialScene": "tabs", "scenes": [
  {"id": "tabs", "class": "TabBarController", "storyboardIdentifier": "BaseTab", "tabs": ["firstNav", "secondNav"]},
  {"id": "firstNav", "class": "NavigationController", "root": "list", "tabBarItem": {"title": "List"}},
  {"id": "secondNav", "class": "NavigationController", "root": "other", "tabBarItem": {"title": "Other"}},
  {"id": "list", "class": "ListVC", "view": {"subviews": [{"id": "listBanner", "frame": [0, 700, 390, 60]}]},
   "outlets": {"bannerContainerView": "listBanner"}},
  {"id": "other", "class": "ListVC", "view": {"subviews": [{"id": "otherBanner", "frame": [0, 700, 390, 60]}]},
   "outlets": {"bannerContainerView": "otherBanner"}},
  {"id": "detail", "class": "BannerVC", "storyboardIdentifier": "Detail",
   "view": {"subviews": [{"id": "detailBanner", "frame": [0, 700, 390, 60]}]},
   "outlets": {"bannerContainerView": "detailBanner"}},
  {"id": "bare", "class": "BannerVC", "storyboardIdentifier": "Bare"}]})";

}  // namespace

TEST(BannerVC, HidesItsContainerExactlyWhenIsRIsPresentOnEveryAppearance) {
    BannerVC::registerClass();
    // The scenes name their classes as strings, so both names must be registered before any scene
    // is instantiated.
    ui::ClassRegistry::shared().controller<ListVC>("ListVC", "BannerVC");
    // The false pass is the telling one: has_value() is true there, so the banner must hide
    // although the value itself is false.
    for (const std::optional<bool> isR : {std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false)}) {
        SCOPED_TRACE(isR ? (*isR ? "isR true" : "isR false") : "isR absent");
        Globals::shared().conf = AppConfig{};
        // Set before the window shows, because the first appearance already depends on it. The
        // shared configuration outlives each pass, hence the reset to an empty one above.
        Globals::shared().conf.isR = isR;
        const bool hides = isR.has_value();

        auto board = ui::Storyboard::fromJson(kStoryboard, "Banner.storyboard.json");
        ASSERT_TRUE(board.has_value()) << board.error().front();
        ui::testing::Driver driver;
        auto window = ui::Window::make(&driver.window());
        auto tabs = (*board)->instantiateViewController<ui::TabBarController>("BaseTab");
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers()[0]);
        auto list = std::dynamic_pointer_cast<ListVC>(nav->topViewController());
        // The outlet is a weak pointer; this lock gives one banner that is followed through the
        // whole pass.
        auto banner = list->bannerContainerView.lock();
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->isHidden(), hides) << "first display";

        // Shown again after a pushed screen, which has no viewWillAppear of its own.
        banner->setHidden(false);
        auto detail = (*board)->instantiateViewController<BannerVC>("Detail");
        nav->pushViewController(detail, true);
        driver.finishTransitions();
        EXPECT_EQ(detail->bannerContainerView.lock()->isHidden(), hides) << "pushed screen";
        nav->popViewController(true);
        driver.finishTransitions();
        // The banner was unhidden before the push, so if it is hidden now, the appearance after
        // the pop did it.
        EXPECT_EQ(banner->isHidden(), hides) << "back from a push";

        // And after a tab switch, and a screen presented over the whole screen.
        banner->setHidden(false);
        driver.tap("tab:Other");
        driver.tap("tab:List");
        EXPECT_EQ(banner->isHidden(), hides) << "tab switch";
        banner->setHidden(false);
        tabs->presentViewController(std::make_shared<ui::ViewController>(), false);
        tabs->dismissViewController(false);
        driver.finishTransitions();
        EXPECT_EQ(banner->isHidden(), hides) << "back from a presentation";
        // First display, return from the push, return to the tab, and the dismissal make 4. The
        // other tab's ListVC is a separate instance and counts for itself.
        EXPECT_EQ(list->appearances, 4);

        // A scene without the outlet has nothing to hide, and nothing fails.
        auto bare = (*board)->instantiateViewController<BannerVC>("Bare");
        nav->pushViewController(bare, false);
        EXPECT_TRUE(bare->isVisible());
    }
}
