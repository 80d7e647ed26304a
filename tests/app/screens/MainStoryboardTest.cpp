// The main storyboard loads with every scene the code instantiates and every outlet that
// its screens declare connected.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/AppClasses.h"
#include "app/screens/FindVC.h"
#include "app/screens/SplashVC.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/TabBarController.h"
#include "platform/ui/storyboard/Storyboard.h"

// Loads the application's own storyboard and follows it from the class registration to the outlets
// of a screen that has been built. Registration comes first because the scenes are built from the
// registered classes. The board is then asked for its scenes by identifier, for its initial screen
// and for the tab bar, whose tabs each hold a navigation stack with a screen on top.
TEST(MainStoryboard, LoadsWithEverySceneAndEveryOutletConnected) {
    registerAppClasses();
    auto board = ui::Storyboard::named("Main");
    ASSERT_TRUE(board.has_value()) << board.error().front();
    // Comparing with an empty list, rather than asking whether it is empty, prints the names of
    // the unconnected outlets when the check fails.
    EXPECT_EQ((*board)->unconnectedOutlets(), std::vector<std::string>{});

    const auto identifiers = (*board)->identifiers();
    for (const char* identifier : {"SplashVC", "BaseTab", "PostDetailVC", "BookmarksVC"}) {
        SCOPED_TRACE(identifier);
        EXPECT_NE(std::find(identifiers.begin(), identifiers.end(), identifier), identifiers.end());
        EXPECT_NE((*board)->instantiateViewController(identifier), nullptr);
    }
    EXPECT_NE(std::dynamic_pointer_cast<SplashVC>((*board)->instantiateInitialViewController()), nullptr);

    auto tabs = (*board)->instantiateViewController<ui::TabBarController>("BaseTab");
    ASSERT_NE(tabs, nullptr);
    // A fatal check, since the loop below indexes three tabs.
    ASSERT_EQ(tabs->viewControllers().size(), 3u);
    const char* roots[] = {"FindVC", "HistoryVC", "CollectionsVC"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(roots[i]);
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers()[i]);
        ASSERT_NE(navigation, nullptr);
        ASSERT_NE(navigation->topViewController(), nullptr);
        EXPECT_FALSE(navigation->tabBarItem.title.empty());
    }
    auto find = std::dynamic_pointer_cast<FindVC>(
        std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers()[0])->topViewController());
    ASSERT_NE(find, nullptr);
    // The view is asked for before the outlets are read. They are weak references, so lock() gives
    // null for one that was not connected or whose view is gone.
    find->view();
    EXPECT_TRUE(find->textField.lock() && find->clearButton.lock() && find->pasteButton.lock() &&
                find->bannerContainerView.lock());
}
