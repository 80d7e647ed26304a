// The post screen from its storyboard scene in a real window: paging by flicks, and Save and
// Save All through the real SaveManager into the photo library of the temporary home, against
// the local backend.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/library/store/HistoryManager.h"
#include "app/library/views/CollectionSelector.h"
#include "app/screens/MediaCell.h"
#include "app/screens/PostDetailVC.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/net/ImageLoader.h"
#include "platform/services/StoreReview.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/storyboard/Storyboard.h"
#include "platform/ui/testing/Driver.h"
#include "tests/support/LocalBackend.h"

namespace {

// Puts the post screen on a navigation stack inside a test window and works it as a user would,
// with flicks, taps and keys. DetailScreen builds that setup from a list of media; the tests then
// move the driver's clock for animations and delays, and wait on the run loop for downloads and
// saves. The two kinds of waiting are separate: a step that depends on a file needs waitFor, one
// that depends on an animation needs advance or finishTransitions. The history, the photo library
// and the image cache are shared objects, reached through shared() rather than through the screen.
const std::string kLink = "https://www.facebook.com/share/p/1AbCdEf/";

// The application's own scene, alone, so that other screens' classes need not be registered.
std::shared_ptr<ui::Storyboard> detailStoryboard() {
    // The leading colon makes this a path into the resources built into the program, not a file on
    // disk.
    QFile file(":/keepsake/Main.storyboard.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const auto main = nlohmann::json::parse(file.readAll().toStdString());
    nlohmann::json scenes = nlohmann::json::array();
    // A scene without an identifier reads as an empty string here and is left out, where at()
    // would throw.
    for (const auto& scene : main.at("scenes"))
        if (scene.value("storyboardIdentifier", "") == "PostDetailVC") scenes.push_back(scene);
    // The initial scene has to be one that the reduced board still holds, so it is set to the id
    // of the scene kept. If no scene matched, at(0) throws.
    const nlohmann::json board = {{"initialScene", scenes.at(0).at("id")}, {"scenes", scenes}};
    // Both classes are registered before the board is parsed and its outlets are checked.
    BannerVC::registerClass();
    PostDetailVC::registerClass();
    auto loaded = ui::Storyboard::fromJson(board.dump(), "Main.storyboard.json");
    EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().front());
    EXPECT_TRUE((*loaded)->unconnectedOutlets().empty());
    return *loaded;
}

// The screen pushed on a navigation stack in the key window, as the lookup opens it.
struct DetailScreen {
    // The order of the members matters. The window is made from the driver's window, so the driver
    // has to be built first; on destruction the screen and the window are released before it.
    ui::testing::Driver driver;
    std::shared_ptr<ui::Window> window = ui::Window::make(&driver.window());
    std::shared_ptr<PostDetailVC> detail;

    explicit DetailScreen(std::vector<Media> medias) {
        detail = detailStoryboard()->instantiateViewController<PostDetailVC>("PostDetailVC");
        // The media and the link are handed over before the push, so they are in place when the
        // screen first appears and lays out its cards.
        detail->medias = std::move(medias);
        detail->postURL = kLink;
        // An empty screen serves as the root, so the post screen arrives by a push and has
        // something beneath it.
        auto root = std::make_shared<ui::ViewController>();
        auto navigation = ui::ViewController::make<ui::NavigationController>(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // The window's first appearance is finished before the animated push starts, and the push
        // is finished before anything is measured.
        driver.finishTransitions();
        navigation->pushViewController(detail, true);
        driver.finishTransitions();
        // A layout pass loads the cards on screen.
        driver.render();
        driver.runUntilIdle();
    }

    std::shared_ptr<ui::CollectionView> collection() { return detail->collectionView.lock(); }
    bool shows(std::string_view text) { return driver.findText(text) != nullptr; }
    // Runs the run loop until the condition holds and returns false when the time limit passes
    // first. Callers assert the result, so a download that never ends fails the test at that
    // point.
    bool waitFor(const std::function<bool()>& condition) {
        return core::testing::RunLoop::current().waitUntil(condition, 120);
    }
};

// The file can be replaced by another path of the backend, such as one that answers with an error,
// while the preview stays loadable.
Media photo(const testsupport::LocalBackend& backend, std::string file = "/media/photo.jpeg") {
    return Media{false, backend.url("/media/photo-thumb.jpeg"), backend.url(file), false};
}
Media video(const testsupport::LocalBackend& backend) {
    return Media{true, backend.url("/media/video-thumb.jpeg"), backend.url("/media/video.mp4"), false};
}

// The status belongs to the shared photo library and outlives a screen, so a test that saves sets
// it before it builds one.
void setPhotoAccess(media::PhotoAuthorizationStatus status) { media::PhotoLibrary::shared().setAuthorizationStatus(status); }

}  // namespace

TEST(PostDetailVC, AFlickMovesOneCardAndASlowDragReturns) {
    // These items have neither a preview nor a file address, so paging is tested without a
    // backend.
    DetailScreen screen({Media{false, {}, {}, {}}, Media{true, {}, {}, {}}, Media{false, {}, {}, {}}});
    auto collection = screen.collection();
    ASSERT_NE(collection, nullptr);
    // A page is 44 narrower than the collection and a card 60 narrower, so the gap between cards
    // is 16. In a collection 390 wide a card is 330 and a page 346: the second card starts at 30 +
    // 330 + 16 = 376, and after scrolling by 346 it sits at 30 like the first.
    const double page = screen.detail->pageWidth();
    EXPECT_EQ(page, collection->frame().width - 44);
    // The card is centred with the neighbours' edges showing.
    const ui::Rect first = collection->frameForItemAtIndexPath(ui::IndexPath::forItem(0));
    EXPECT_EQ(first.x, 30);
    EXPECT_EQ(first.width, collection->frame().width - 60);
    EXPECT_EQ(first.height, collection->frame().height - 20);

    struct Case {
        const char* name;
        double translation, velocity, hold;
        int expected;
    };
    // The cases share one screen, and each starts on the page where the one before ended: from
    // page 0 they go to 1, 2, 2, 2, 1, 0 and 0. Reordering them changes the expected pages. A
    // negative translation moves to the next card.
    const Case cases[] = {
        {"fast to the next card", -80, -1500, 0, 1},
        {"a long fast throw still moves one card", -300, -6000, 0, 2},
        {"past the last card", -80, -1500, 0, 2},
        {"a slow long drag returns", 220, 0, 0.3, 2},
        {"fast back", 80, 1500, 0, 1},
        {"fast back again", 80, 1500, 0, 0},
        {"before the first card", 80, 1500, 0, 0},
    };
    const ui::Point centre = ui::testing::Driver::centerOf(*collection);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen.driver.fling(centre, {c.translation, 0}, {c.velocity, 0}, c.hold);
        // Gives the scrolling time to come to rest. The offset read below would otherwise be one
        // from the middle of the movement.
        screen.driver.advance(3);
        EXPECT_EQ(screen.detail->currentPage, c.expected);
        EXPECT_EQ(screen.detail->pageControl.lock()->currentPage(), c.expected);
        // The page number alone does not prove that the card is in place, so the offset is checked
        // too: in a collection 390 wide, page 2 rests at 692.
        EXPECT_NEAR(collection->contentOffset().x, page * c.expected, 0.5);
        EXPECT_EQ(collection->contentOffset().y, 0);
    }
    // The page control and Save All show for several items only.
    EXPECT_FALSE(screen.detail->pageControl.lock()->isHidden());
    EXPECT_EQ(screen.detail->pageControl.lock()->numberOfPages(), 3);
    EXPECT_FALSE(screen.detail->saveAllButton.lock()->isHidden());
    DetailScreen single({Media{false, {}, {}, {}}});
    EXPECT_TRUE(single.detail->pageControl.lock()->isHidden());
    EXPECT_TRUE(single.detail->saveAllButton.lock()->isHidden());
}

// A new window size changes the card width; the card of the page shown stays centred.
TEST(PostDetailVC, AResizedWindowKeepsTheCardOfThePageCentred) {
    DetailScreen screen({Media{false, {}, {}, {}}, Media{true, {}, {}, {}}, Media{false, {}, {}, {}}});
    auto collection = screen.collection();
    ASSERT_NE(collection, nullptr);
    // The test resizes on page 1. Page 0 rests at offset 0 whatever the width is, so it would not
    // show an offset left over from the old width.
    screen.driver.fling(ui::testing::Driver::centerOf(*collection), {-80, 0}, {-1500, 0}, 0);
    screen.driver.advance(3);
    ASSERT_EQ(screen.detail->currentPage, 1);

    // The widths go up and down, so the offset has to grow in some steps and shrink in others.
    // Each step starts from the offset that the previous one left.
    const ui::Size sizes[] = {{800, 900}, {1000, 900}, {320, 600}, {390, 844}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        screen.driver.window().resizeTo(size);
        // The new frames must be laid out before they are read below.
        screen.driver.root().layoutIfNeeded();
        screen.driver.render();
        const ui::Rect card = collection->frameForItemAtIndexPath(ui::IndexPath::forItem(1));
        EXPECT_EQ(card.width, collection->frame().width - 60);
        // The card's distance from the visible left edge is its position less the scroll offset.
        // With a collection 390 wide, that is 376 - 346 = 30 for the second card.
        EXPECT_NEAR(card.x - collection->contentOffset().x, PostDetailVC::kSideInset, 0.5);
        EXPECT_EQ(screen.detail->currentPage, 1);
        EXPECT_EQ(screen.detail->pageControl.lock()->currentPage(), 1);
    }
    screen.driver.savePng("post-detail-resized");
    // The next flick goes on from the page shown.
    screen.driver.fling(ui::testing::Driver::centerOf(*collection), {-80, 0}, {-1500, 0}, 0);
    screen.driver.advance(3);
    EXPECT_EQ(screen.detail->currentPage, 2);
    EXPECT_NEAR(collection->contentOffset().x, screen.detail->pageWidth() * 2, 0.5);
}

TEST(PostDetailVC, SaveAllRecordsThePostAndTheFirstSaveAsksForAReviewAfterOK) {
    testsupport::LocalBackend backend;
    setPhotoAccess(media::PhotoAuthorizationStatus::authorized);
    // The video comes first because the history entry takes its flag and its thumbnail from the
    // first item.
    DetailScreen screen({video(backend), photo(backend)});
    // The first card's preview is in: the thumbnail is made from it.
    const auto placeholderWidth = ui::Image::named("post-placeholder")->size().width;
    auto cell = std::dynamic_pointer_cast<MediaCell>(screen.collection()->cellForItemAtIndexPath(ui::IndexPath::forItem(0)));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(screen.waitFor([&] {
        auto image = cell->imageView->image();
        return image && image->size().width != placeholderWidth;
    }));
    screen.driver.savePng("post-detail");

    screen.driver.tap("saveAllButton");
    screen.driver.finishTransitions();
    // Saving goes on after the tap returns. The entry in the history is the sign that it has
    // ended, so the entry and the photo library are read only after this wait.
    ASSERT_TRUE(screen.waitFor([] { return !HistoryManager::shared().loadHistory().empty(); }));
    const auto history = HistoryManager::shared().loadHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].postUrl, kLink);
    EXPECT_TRUE(history[0].isVideo);
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(history[0].thumbnail)), "JPEG").size(),
              QSize(60, 60));
    // Two files are in the library, yet the history holds one entry: the post is recorded once,
    // not once for each item.
    EXPECT_EQ(media::PhotoLibrary::shared().assets().size(), 2u);

    // The OK button springs in; the review question follows 0.5 s after the card has gone.
    screen.driver.advance(1.0);
    screen.driver.tap(*screen.driver.findText("OK"));
    screen.driver.finishTransitions();
    // Saving both files counts as one.
    EXPECT_EQ(core::UserDefaults::standard().integerForKey("dCount"), 1);
    // Checked before the delay has passed as well as after it: the question must not come up while
    // the card is only just gone.
    EXPECT_EQ(screen.driver.topAlert(), nullptr);
    screen.driver.advance(0.5);
    auto alert = screen.driver.topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->alertTitle(), "Enjoying Keepsake?");
    EXPECT_EQ(alert->actionTitles(), (std::vector<std::string>{"Not Now", "Rate Keepsake"}));
    screen.driver.tapAlertAction("Not Now");
    screen.driver.finishTransitions();
    // Asked once per installation.
    EXPECT_FALSE(services::StoreReview::requestReview([](const std::string&) {}));
}

// Each case sends the first item's save into a different failure and then follows the order in
// which the user sees it: the failure card, its closing, a pause, and the alert with the reason.
// The cause also decides the second button, which leads to the settings when access is denied and
// to a mail otherwise.
TEST(PostDetailVC, AFailedSaveEndsInTheStatusAlertAfterTheCardHasClosed) {
    testsupport::LocalBackend backend;
    struct Case {
        const char* name;
        media::PhotoAuthorizationStatus access;
        std::string file;
        std::string message;
        std::string secondAction;
        ui::KeyPress::Key key;  // closes the alert as its OK does
    };
    // The expected message is only the beginning of the text. The denied case gives it in full,
    // while the missing file gives just the item's label and leaves the wording of the network
    // error open.
    const Case cases[] = {
        {"access denied", media::PhotoAuthorizationStatus::denied, "/media/photo.jpeg",
         "Media 1: Photo library access denied. Please enable it in Settings.\n", "Go to Settings",
         ui::KeyPress::Key::returnKey},
        {"missing file", media::PhotoAuthorizationStatus::authorized, "/fault/status/404?body=gone", "Media 1: ",
         "Send Mail", ui::KeyPress::Key::escape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPhotoAccess(c.access);
        // The second item could be saved, but Save acts on the card shown, which is the first. Its
        // number appears in the message as "Media 1".
        DetailScreen screen({photo(backend, c.file), photo(backend)});
        screen.driver.tap("saveButton");
        screen.driver.finishTransitions();
        ASSERT_TRUE(screen.waitFor([&] { return screen.shows("❌ Download failed"); }));
        // Nobody taps the failure card away. It closes by itself within this time, unlike the card
        // of a successful save, which waits for OK.
        screen.driver.advance(1.0);
        screen.driver.finishTransitions();
        EXPECT_FALSE(screen.shows("❌ Download failed"));
        EXPECT_EQ(screen.driver.topAlert(), nullptr);
        screen.driver.advance(0.5);
        auto alert = screen.driver.topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), "Download Status");
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means that the message begins with the expected text. Otherwise the result is npos.
        EXPECT_EQ(alert->message().value_or("").rfind(c.message, 0), 0u) << alert->message().value_or("");
        EXPECT_EQ(alert->actionTitles(), (std::vector<std::string>{"OK", c.secondAction}));
        // A failed save must leave no entry. This also covers the previous case, as the history is
        // not cleared in between.
        EXPECT_TRUE(HistoryManager::shared().loadHistory().empty());
        screen.driver.key(c.key);
        screen.driver.finishTransitions();
        EXPECT_EQ(screen.driver.topAlert(), nullptr);
        // Neither the settings nor a mail: the screen itself is on top again.
        EXPECT_TRUE(screen.driver.topViewController() == screen.detail);
    }
}

TEST(PostDetailVC, TheBookmarkButtonOpensTheSheetWithThePost) {
    testsupport::LocalBackend backend;
    struct Case {
        const char* name;
        Media first;
        bool thumbnail;
    };
    const Case cases[] = {
        {"preview shown", video(backend), true},
        // No preview, and the file is not a picture: nothing to make a thumbnail from.
        {"nothing obtainable", Media{false, std::string("not a url"), std::string("not a url"), false}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a screen of its own, so the sheet opened by the first is not on top in
        // the second.
        DetailScreen screen({c.first});
        auto cell = std::dynamic_pointer_cast<MediaCell>(screen.collection()->cellForItemAtIndexPath(ui::IndexPath::forItem(0)));
        ASSERT_NE(cell, nullptr);
        // Without a picture of its own the card shows the placeholder, which would make a thumbnail.
        if (!c.thumbnail) cell->imageView->setImage(nullptr);
        if (c.thumbnail) {
            // Waits until the preview's bytes are in the cache, so the tap below can make the
            // thumbnail without a request. The address is dereferenced only here, in the case that
            // has one.
            ASSERT_TRUE(screen.waitFor([&] { return net::ImageLoader::shared().cachedBytes(*c.first.thumbnail).has_value(); }));
        }
        // The capture starts right before the tap, so it holds what the tap printed and not the
        // messages of loading the screen.
        core::testing::ConsoleCapture console;
        screen.driver.tap("bookmarkButton");
        // At once: no request is needed either way.
        auto sheet = std::dynamic_pointer_cast<CollectionSelectorViewController>(screen.driver.topViewController());
        // The sheet opens in both cases. A post without a thumbnail can still be put in a
        // collection, with an empty string in its place.
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->delegate.lock(), screen.detail);
        EXPECT_EQ(sheet->post.url, kLink);
        EXPECT_EQ(sheet->post.id.size(), 36u);
        // A missing flag counts as a photo.
        EXPECT_EQ(sheet->post.isVideo, c.first.isVideo.value_or(false));
        EXPECT_EQ(sheet->post.thumbnail.empty(), !c.thumbnail);
        // The failure is reported exactly when there is no thumbnail, so a message printed beside
        // a good one fails the test too.
        EXPECT_EQ(console.hasLineStartingWith("❌ Thumbnail oluşturulamadı"), !c.thumbnail);
        screen.driver.finishTransitions();
    }
}
