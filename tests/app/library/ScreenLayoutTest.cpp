// The main storyboard's screens laid out in a real window, where one screen's layout must
// agree with another's: the back buttons, the collection title, the "+" symbols, the save
// buttons and the banner area.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <functional>
#include <string>

#include "app/backend/Globals.h"
#include "app/library/BookmarksVC.h"
#include "app/library/CollectionsVC.h"
#include "app/library/HistoryVC.h"
#include "app/library/views/CollectionSelector.h"
#include "app/screens/PostDetailVC.h"
#include "platform/ui/controls/Button.h"
#include "tests/app/library/LibraryScreenSupport.h"

namespace {

// A scene pushed over a plain root in a real window, prepared before its view loads.
template <class Screen>
struct PushedScene {
    // Declared before the window because the window is made from driver.window() and members are
    // destroyed in reverse order, so the driver outlives both the window and the screen.
    ui::testing::Driver driver;
    std::shared_ptr<ui::Window> window = ui::Window::make(&driver.window());
    std::shared_ptr<Screen> screen;

    // The plain root is shown and settled first, so that the scene arrives by a real push and has
    // something to go back to. The prepare callback runs between instantiation and the push, since
    // the data has to be in place when the view loads. Finishing the transitions and laying out at
    // the end leaves final frames for frameOf to read.
    PushedScene(const std::string& identifier, const std::function<void(Screen&)>& prepare) {
        auto navigation = ui::ViewController::make<ui::NavigationController>(ui::ViewController::make());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver.finishTransitions();
        screen = librarytests::mainStoryboard()->template instantiateViewController<Screen>(identifier);
        prepare(*screen);
        navigation->pushViewController(screen, true);
        driver.finishTransitions();
        driver.root().layoutIfNeeded();
    }
    // Converts the view's own bounds with no target view, so that frames from two separately built
    // scenes can be compared. A missing identifier throws, so two absent views can't pass as equal
    // frames.
    ui::Rect frameOf(const std::string& identifier) {
        auto view = driver.find(identifier);
        if (!view) throw std::runtime_error("no view " + identifier);
        return view->convertRect(view->bounds(), nullptr);
    }
};

// The lambda holds the name by reference, which is enough because the constructor calls it before
// it returns. The scene is returned as a temporary and so is built in place, without moving its
// driver.
PushedScene<BookmarksVC> collectionNamed(const std::string& name) {
    return PushedScene<BookmarksVC>("BookmarksVC", [&](BookmarksVC& screen) {
        screen.collections = {PostCollection(name)};
        screen.currentIndex = 0;
    });
}

// The items carry no URLs, as these layout tests depend on how many there are and not on what they
// show.
PushedScene<PostDetailVC> detailWith(std::size_t items) {
    return PushedScene<PostDetailVC>("PostDetailVC", [&](PostDetailVC& screen) {
        screen.medias.assign(items, Media{false, std::nullopt, std::nullopt, false});
    });
}

}  // namespace

TEST(ScreenLayout, TheBackButtonsStandAlikeAndTheCollectionTitleIsCentredOnTheScreen) {
    auto detail = detailWith(2);
    auto collection = collectionNamed("Trips");
    EXPECT_EQ(collection.frameOf("backButton"), detail.frameOf("backButton"));
    const ui::Rect title = collection.frameOf("collectionTitleLabel");
    // The expected centre is 195: a title 100 wide would have to start at 145.
    EXPECT_DOUBLE_EQ(title.x + title.width / 2, 390.0 / 2) << "centred on the screen, not between its buttons";

    // Sixty wide letters ask for more room than the gap between the buttons, so the centring has
    // to give way to the two limits checked below.
    auto longName = collectionNamed(std::string(60, 'W'));
    const ui::Rect clamped = longName.frameOf("collectionTitleLabel");
    EXPECT_GE(clamped.x, longName.frameOf("backButton").maxX());
    EXPECT_LE(clamped.maxX(), longName.frameOf("optionsButton").x) << "a long name stays between the buttons";
}

TEST(ScreenLayout, WithOneItemSaveTakesTheWidthThatSaveAndSaveAllShare) {
    auto two = detailWith(2);
    const ui::Rect save = two.frameOf("saveButton"), saveAll = two.frameOf("saveAllButton");
    EXPECT_DOUBLE_EQ(save.width, saveAll.width);
    auto one = detailWith(1);
    EXPECT_EQ(one.driver.find("saveAllButton"), nullptr) << "Save All is hidden";
    // The lone button must start where Save started and end where Save All ended, so it also
    // covers the gap between the two.
    const ui::Rect alone = one.frameOf("saveButton");
    EXPECT_DOUBLE_EQ(alone.x, save.x);
    EXPECT_DOUBLE_EQ(alone.maxX(), saveAll.maxX());
    one.driver.savePng("detail-one-item");
}

TEST(ScreenLayout, TheCollectionsPlusIsAsLargeAsTheSheets) {
    librarytests::RootScreen<CollectionsVC> collections("CollectionsVC");
    auto plus = std::dynamic_pointer_cast<ui::Button>(collections.driver.find("newCollectionButton"));
    ASSERT_NE(plus, nullptr);
    auto sheet = ui::ViewController::make<CollectionSelectorViewController>(BookmarkedPost{});
    // Asking for the view loads it, which has to happen before createButton is used below.
    sheet->view();
    ASSERT_TRUE(plus->image() && sheet->createButton->image());
    EXPECT_EQ(plus->image()->size(), sheet->createButton->image()->size());
    collections.driver.root().layoutIfNeeded();
    // The sheet is never put in a window, so the driver's layout does not reach it and its view is
    // laid out by hand before the bounds are compared.
    sheet->view()->layoutIfNeeded();
    EXPECT_EQ(plus->bounds().size(), sheet->createButton->bounds().size());
}

TEST(ScreenLayout, AnEmptyBannerAreaPaintsNothing) {
    Globals::shared().conf = AppConfig{};  // no isR: the banner area stays shown
    librarytests::RootScreen<HistoryVC> history("HistoryVC");
    auto banner = history.screen->bannerContainerView.lock();
    ASSERT_TRUE(banner && !banner->isHidden());
    const ui::Rect area = banner->convertRect(banner->bounds(), nullptr);
    const QImage image = history.driver.render();
    const double dpr = image.devicePixelRatio();
    // Takes points and reads device pixels: at a ratio of 2, the point (195, 10) is read from
    // pixel (390, 20).
    const auto at = [&](double x, double y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
    EXPECT_EQ(at(area.x + area.width / 2, area.y + area.height / 2), at(area.x + area.width / 2, area.y - 10))
        << "the banner area looks like the screen around it";
}
