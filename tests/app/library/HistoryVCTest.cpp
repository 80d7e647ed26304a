// The history screen from the main storyboard in a navigation stack of a real window, over the
// real history store of the temporary home; lookups go to the project's devserver and links to
// a recording opener.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/backend/Globals.h"
#include "app/library/HistoryVC.h"
#include "app/library/views/BasicTableViewCell.h"
#include "app/screens/LoadingManager.h"
#include "app/screens/PostDetailVC.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/storyboard/Storyboard.h"
#include "platform/ui/host/AppearanceWatcher.h"
#include "platform/ui/testing/Driver.h"
#include "tests/app/library/LibraryScreenSupport.h"
#include "tests/support/LocalBackend.h"

namespace fs = std::filesystem;
using core::testing::RunLoop;

using librarytests::showsPlaceholder;
using librarytests::thumbnailOf;

namespace {

// The screen as the tab shows it: the storyboard's scene at the root of a navigation stack.
struct HistoryScreen : librarytests::RootScreen<HistoryVC> {
    HistoryScreen() : RootScreen("HistoryVC") {}
    std::vector<std::string> storedLinks() {
        std::vector<std::string> links;
        for (const auto& item : HistoryManager::shared().loadHistory()) links.push_back(item.postUrl);
        return links;
    }
};

}  // namespace

TEST(HistoryVC, ListsTheHistoryNewestFirstAndASwipeDeletesThatEntry) {
    auto& history = HistoryManager::shared();
    history.addHistoryItem("https://www.facebook.com/p/1", thumbnailOf(Qt::red), false);
    history.addHistoryItem("https://www.facebook.com/p/2", "", true);
    history.addHistoryItem("https://www.facebook.com/p/3", "bm90IGFuIGltYWdl\n", false);  // base64 with a line break
    history.addHistoryItem("https://www.facebook.com/p/4", "bm90IGFuIGltYWdl", true);     // base64, not an image
    history.addHistoryItem("https://www.facebook.com/p/1", thumbnailOf(Qt::blue), true);  // saved again: first now

    HistoryScreen s;
    EXPECT_TRUE(s.screen->emptyView.lock()->isHidden());
    ASSERT_EQ(s.table().numberOfRowsInSection(0), 4);
    struct Row {
        const char* title;
        bool placeholder;
    };
    const Row rows[] = {{"Video", false}, {"Video", true}, {"Post", true}, {"Video", true}};
    const std::string today = Globals::shared().todayDateString();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto cell = s.row(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->lblTitle.lock()->text(), rows[i].title);
        EXPECT_EQ(cell->lblDesc.lock()->text(), today);
        EXPECT_EQ(showsPlaceholder(*cell->imgView.lock()), rows[i].placeholder);
        EXPECT_EQ(s.table().rectForRowAtIndexPath(ui::IndexPath::forRow(i)).height, 80);
    }
    EXPECT_EQ(s.row(0)->imgView.lock()->image()->size(), (ui::Size{60, 60}));
    s.driver.savePng("history");

    // The third row goes from the screen and, by position, from the store.
    s.driver.swipeRow(s.table(), ui::IndexPath::forRow(2), 300);
    s.driver.advance(0.5);
    EXPECT_EQ(s.storedLinks(), (std::vector<std::string>{"https://www.facebook.com/p/1", "https://www.facebook.com/p/4",
                                                         "https://www.facebook.com/p/2"}));
    ASSERT_EQ(s.table().numberOfRowsInSection(0), 3);

    // A save made elsewhere shows on the next appearance; deleting every row brings the empty view.
    history.addHistoryItem("https://www.facebook.com/p/5", "", false);
    s.navigation->pushViewController(ui::ViewController::make(), false);
    s.navigation->popViewController(false);
    s.driver.root().layoutIfNeeded();
    ASSERT_EQ(s.table().numberOfRowsInSection(0), 4);
    for (int left = 4; left > 0; --left) {
        s.driver.swipeRow(s.table(), ui::IndexPath::forRow(0), 300);
        s.driver.advance(0.5);
        s.driver.root().layoutIfNeeded();
    }
    EXPECT_TRUE(s.storedLinks().empty());
    EXPECT_FALSE(s.screen->emptyView.lock()->isHidden());
    EXPECT_TRUE(s.table().isHidden());
    s.driver.savePng("history-empty");
}

TEST(HistoryVC, ATapLooksThePostUpAgainWhenIsRIsFalseAndOtherwiseOpensItsLink) {
    // The opener records its argument in the temporary home.
    testsupport::LocalBackend backend;
    const fs::path opener = core::Paths::home() / "opener";
    const fs::path opened = core::Paths::home() / "opened";
    // Written beside and renamed, so the test never reads a half-written file.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened.string() + ".part\" && mv \"" +
                                 opened.string() + ".part\" \"" + opened.string() + "\"\n";
    ::chmod(opener.c_str(), 0755);
    const fs::path settings = core::Paths::home() / "settings.json";
    std::ofstream(settings) << R"({"backendBaseURL": ")" + backend.apiBaseUrl() + R"(", "urlOpenerProgram": ")" +
                                   opener.string() + R"("})";
    ::setenv("KEEPSAKE_SETTINGS", settings.c_str(), 1);
    auto openedLink = [&]() -> std::optional<std::string> {
        std::ifstream in(opened);
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };

    struct Case {
        const char* name;
        std::optional<bool> isR;
        const char* link;
        bool looksUp;
        bool opens;
    };
    const Case cases[] = {
        {"isR absent, no URL", std::nullopt, "not a link at all", false, false},
        {"isR absent", std::nullopt, "https://www.facebook.com/share/p/absent", false, true},
        {"isR true", true, "https://www.facebook.com/share/p/true", false, true},
        {"isR false", false, "https://www.facebook.com/share/p/false", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Globals::shared().conf = AppConfig{};
        Globals::shared().conf.isR = c.isR;
        fs::remove(opened);
        HistoryManager::shared().saveHistory({HistoryItem{c.link, "", "12/18/2026", false}});
        HistoryScreen s;
        s.driver.tap(*s.row(0));
        s.driver.runUntilIdle();
        EXPECT_EQ(LoadingManager::shared().overlayView() != nullptr, c.looksUp);
        if (c.looksUp) {
            // The reply comes back through the shared handling: the detail screen is pushed on top.
            ASSERT_TRUE(RunLoop::current().waitUntil([&] { return s.navigation->viewControllers().size() == 2; }, 30));
            s.driver.finishTransitions();
            auto detail = std::dynamic_pointer_cast<PostDetailVC>(s.navigation->topViewController());
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->postURL, c.link);
            EXPECT_FALSE(detail->medias.empty());
            s.driver.advance(1);
            EXPECT_EQ(LoadingManager::shared().overlayView(), nullptr);
        }
        if (c.opens) {
            ASSERT_TRUE(RunLoop::current().waitUntil([&] { return openedLink().has_value(); }, 30));
            EXPECT_EQ(openedLink(), c.link);
        } else {
            EXPECT_EQ(openedLink(), std::nullopt);
        }
        EXPECT_EQ(s.navigation->viewControllers().size(), c.looksUp ? 2u : 1u);
    }
}

TEST(HistoryVC, ARowWithoutAThumbnailShowsThePlaceholderInTheGreysOfTheAppearance) {
    HistoryManager::shared().addHistoryItem("https://www.facebook.com/p/1", "", false);
    HistoryScreen s;
    auto image = s.row(0)->imgView.lock();
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(showsPlaceholder(*image));
    const ui::Rect frame = image->convertRect(image->bounds(), nullptr);
    ASSERT_EQ(frame.size(), (ui::Size{60, 60}));
    // Points of the drawing, which fills the 60-point square at half its size: its background
    // and the sun of its picture.
    const auto pixel = [&](double x, double y) {
        return s.driver.render().pixelColor(int((frame.x + x / 2) * 2), int((frame.y + y / 2) * 2)).name().toStdString();
    };
    for (const auto appearance : {ui::Appearance::dark, ui::Appearance::light}) {
        SCOPED_TRACE(appearance == ui::Appearance::dark ? "dark" : "light");
        ui::AppearanceWatcher::apply(appearance);
        EXPECT_EQ(pixel(12, 60), ui::Color::systemGray5().resolved(appearance).name().toStdString());
        EXPECT_EQ(pixel(48, 53), ui::Color::systemGray2().resolved(appearance).name().toStdString());
    }
}
