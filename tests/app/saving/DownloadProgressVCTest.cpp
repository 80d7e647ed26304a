// The progress card presented over a screen in a real window, running real save jobs through
// SaveManager against the local backend into the photo library of the temporary home.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/saving/DownloadProgressVC.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/testing/Driver.h"
#include "tests/app/saving/SaveRun.h"
#include "tests/support/LocalBackend.h"

namespace {

// The count is kept in the user defaults and outlives a single card, so the looping tests read it
// before each job and compare the difference.
std::int64_t downloadCount() { return core::UserDefaults::standard().integerForKey("dCount"); }

// A screen in the key window that presents a card the way the post screen does, and what
// the card's callbacks were told.
struct CardScreen {
    ui::testing::Driver driver;
    std::shared_ptr<ui::Window> window = ui::Window::make(&driver.window());
    std::shared_ptr<ui::ViewController> presenter = std::make_shared<ui::ViewController>();
    std::shared_ptr<DownloadProgressVC> card = std::make_shared<DownloadProgressVC>();

    std::vector<bool> downloadCompletes;
    // The card as it was when onDownloadComplete ran.
    std::string textWhenCompleteReported;
    bool spinnerTurningWhenCompleteReported = false;
    int okPresses = 0;
    std::vector<std::pair<std::string, bool>> errors;

    // The callbacks capture this, so a CardScreen has to stay where it was built. The one that
    // looks at the card holds it weakly: a strong pointer stored inside the card's own callback
    // would keep the card alive for good, and the tests that expect it to be freed would fail.
    CardScreen() {
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
        driver.finishTransitions();
        card->modalPresentationStyle = ui::ModalPresentationStyle::overFullScreen;
        card->modalTransitionStyle = ui::ModalTransitionStyle::crossDissolve;
        std::weak_ptr<DownloadProgressVC> weak = card;
        // Runs in the middle of the card's own handling of the job's end, so it copies the text
        // and the spinner state now. By the time the test looks, the card has already changed.
        card->onDownloadComplete = [this, weak](bool allSucceeded) {
            downloadCompletes.push_back(allSucceeded);
            if (auto shown = weak.lock()) {
                textWhenCompleteReported = view<ui::Label>(*shown, "statusLabel")->text();
                spinnerTurningWhenCompleteReported = view<ui::ActivityIndicator>(*shown, "activityIndicator")->isAnimating();
            }
        };
        card->onPressedOkButton = [this] { ++okPresses; };
        card->onCompleteWithError = [this](const std::string& message, bool denied) { errors.emplace_back(message, denied); };
    }

    // Gives null both when no view has the identifier and when the view is of another type. With
    // the default type, a null result therefore means that the view isn't there, which is how the
    // tests check that the OK button is absent.
    template <class T = ui::View>
    static std::shared_ptr<T> view(DownloadProgressVC& card, std::string_view identifier) {
        return std::dynamic_pointer_cast<T>(card.view()->viewWithIdentifier(identifier));
    }
    template <class T = ui::View>
    std::shared_ptr<T> view(std::string_view identifier) { return view<T>(*card, identifier); }
    std::string statusText() { return view<ui::Label>("statusLabel")->text(); }
    bool cardIsPresented() { return presenter->presentedViewController() == card; }

    // Presents the card and starts the job in the presentation's completion.
    void present(std::vector<Media> medias) {
        // The lambda is mutable so that the captured list can be moved on into the job; in a const
        // lambda the move would quietly become a copy.
        presenter->presentViewController(card, true, [this, medias = std::move(medias)]() mutable {
            card->startSaving(std::move(medias));
        });
        driver.finishTransitions();
    }
    // The job does real work, so this waits up to 120 seconds for the first report and then lets
    // the remaining events run. A failed assertion here returns from this helper only, and the
    // calling test goes on.
    void waitForOutcome() {
        ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return !downloadCompletes.empty(); }, 120));
        driver.runUntilIdle();
    }
};

// Compares each number separately, so a failure names the edge that is off, and tiny rounding
// differences are tolerated.
void expectRect(ui::Rect actual, ui::Rect expected) {
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

void setPhotoAccess(media::PhotoAuthorizationStatus status) {
    media::PhotoLibrary::shared().setAuthorizationStatus(status);
}

}  // namespace

TEST(DownloadProgressVC, PresentsItsCardOverTheDimmedScreen) {
    CardScreen s;
    // No job is started here, so what follows is how the card looks by itself, including the "0%"
    // text.
    s.presenter->presentViewController(s.card, true);
    s.driver.finishTransitions();
    s.driver.root().layoutIfNeeded();

    EXPECT_EQ(s.card->view()->backgroundColor(), ui::Color::black().withAlphaComponent(0.5));
    auto container = s.view("containerView");
    EXPECT_EQ(container->backgroundColor(), ui::Color::systemBackground());
    EXPECT_DOUBLE_EQ(container->cornerRadius(), 20);
    EXPECT_EQ(container->shadowColor(), ui::Color::black());
    EXPECT_FLOAT_EQ(container->shadowOpacity(), 0.3f);
    EXPECT_EQ(container->shadowOffset(), (ui::Size{0, 10}));
    EXPECT_DOUBLE_EQ(container->shadowRadius(), 20);
    // The card is centred across the screen: 70 + 250 / 2 is 195, half of 390.
    expectRect(container->frame(), {70, 312, 250, 220});

    auto spinner = s.view<ui::ActivityIndicator>("activityIndicator");
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->style(), ui::ActivityIndicator::Style::large);
    EXPECT_EQ(spinner->color(), ui::Color::systemBlue());
    EXPECT_FALSE(spinner->hidesWhenStopped());
    // Centred in the 250 wide card: 106.5 + 37 / 2 is 125. The check mark below shares that
    // centre, with 95 + 60 / 2.
    expectRect(spinner->frame(), {106.5, 40, 37, 37});

    auto check = s.view<ui::ImageView>("successImageView");
    EXPECT_TRUE(check->isHidden());
    ASSERT_TRUE(check->image());
    EXPECT_EQ(check->contentMode(), ui::ContentMode::scaleAspectFit);
    EXPECT_EQ(check->tintColor(), ui::Color::systemGreen());
    expectRect(check->frame(), {95, 30, 60, 60});

    auto label = s.view<ui::Label>("statusLabel");
    EXPECT_EQ(label->text(), "Downloading...\n\n0%");
    EXPECT_EQ(label->font(), ui::Font::system(17, ui::Font::semibold));
    EXPECT_EQ(label->textAlignment(), ui::TextAlignment::center);
    EXPECT_EQ(label->numberOfLines(), 0);
    // The width is the card's 250 less a margin of 20 on each side. The top is 30 below the
    // spinner, which ends at 77. The two line breaks in the text make three lines, the middle one
    // empty.
    expectRect(label->frame(), {20, 107, 210, 3 * ui::Font::system(17, ui::Font::semibold).lineHeight()});
    EXPECT_FALSE(s.view("okButton"));
    s.driver.savePng("progress-card-working");
}

TEST(DownloadProgressVC, TheStatusLabelGrowsDownWithItsTextBetweenTheCardsMargins) {
    CardScreen s;
    s.presenter->presentViewController(s.card, true);
    s.driver.finishTransitions();
    auto label = s.view<ui::Label>("statusLabel");
    const double line = ui::Font::system(17, ui::Font::semibold).lineHeight();
    struct Case {
        const char* text;
        double minimumLines;
    };
    // The line counts are lower limits, because where the long text wraps depends on the font.
    const Case cases[] = {
        {"⚠️ Partial success", 1},
        {"Downloading...\n\n0%", 3},
        {"Converting the second video of this post, this takes a while", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        label->setText(c.text);
        s.driver.root().layoutIfNeeded();
        // Measured at the 210 that the margins leave, so the expected height includes wrapped
        // lines. Top and width must stay fixed while the height follows the text, and the card
        // around the label must not grow with it.
        const double height = label->intrinsicContentSize(210).height;
        EXPECT_GE(height, c.minimumLines * line);
        expectRect(label->frame(), {20, 107, 210, height});
        expectRect(s.view("containerView")->frame(), {70, 312, 250, 220});
    }
}

TEST(DownloadProgressVC, AFullSuccessSpringsInTheCheckMarkThenOKClosesTheCard) {
    testsupport::LocalBackend backend;
    grantPhotoAccess();
    struct Case {
        const char* name;
        std::vector<Media> medias;
        std::string lastStatus;  // on the card when the job's end is reported
        std::optional<ui::KeyPress::Key> okKey;  // pressed instead of tapping OK
    };
    // A job without items counts as a full success. It never gets past the initial text, which is
    // why its last status is still the 0% one, and it makes a quick way to try both keys that
    // stand for OK.
    const Case cases[] = {
        {"one photo", {photo(backend.url("/media/photo.jpeg"))}, "Saving...", std::nullopt},
        {"no items, Return", {}, "Downloading...\n\n0%", ui::KeyPress::Key::returnKey},
        {"no items, Escape", {}, "Downloading...\n\n0%", ui::KeyPress::Key::escape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto countBefore = downloadCount();
        CardScreen s;
        s.present(c.medias);
        s.waitForOutcome();

        // Compared as a whole list, so a second report would fail as well as a wrong one.
        EXPECT_EQ(s.downloadCompletes, std::vector<bool>{true});
        EXPECT_EQ(s.textWhenCompleteReported, c.lastStatus);
        // The callback comes before the card switches to its success look, so at that moment the
        // spinner still turns and the last status still stands.
        EXPECT_TRUE(s.spinnerTurningWhenCompleteReported);
        EXPECT_EQ(s.statusText(), "Success!");
        EXPECT_TRUE(s.view("activityIndicator")->isHidden());
        auto check = s.view("successImageView");
        EXPECT_FALSE(check->isHidden());
        // Springing in from nothing at half size.
        EXPECT_DOUBLE_EQ(check->alpha(), 1);
        // The plain alpha is already at its final 1 when the animation starts; the presentation
        // values are what is on screen at this instant and still lag behind.
        EXPECT_LT(check->presentationAlpha(), 0.5);
        EXPECT_LT(check->presentationTransform().a, 0.8);
        // The count goes up by one for each successful job, even for one without items.
        EXPECT_EQ(downloadCount(), countBefore + 1);

        // The OK button follows the end of the check mark's 0.5 s spring; until it is there,
        // no key closes the card.
        s.driver.advance(0.45);
        // At 0.45 s the spring is still running. The next step of 0.1 s brings the total to 0.55
        // s, just past its end.
        EXPECT_FALSE(s.view("okButton"));
        if (c.okKey) s.driver.key(*c.okKey);
        EXPECT_TRUE(s.cardIsPresented());
        s.driver.advance(0.1);
        EXPECT_DOUBLE_EQ(check->presentationAlpha(), 1);
        EXPECT_TRUE(check->presentationTransform().isIdentity());
        auto ok = s.view<ui::Button>("okButton");
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->title(), "OK");
        EXPECT_EQ(ok->titleColor(), ui::Color::white());
        EXPECT_EQ(ok->backgroundColor(), ui::Color::systemBlue());
        EXPECT_DOUBLE_EQ(ok->cornerRadius(), 12);
        // The button fades in rather than appearing at once: it isn't opaque 0.05 s after the
        // spring's end, but it is 0.3 s later.
        EXPECT_LT(ok->presentationAlpha(), 1);
        s.driver.advance(0.3);
        EXPECT_DOUBLE_EQ(ok->presentationAlpha(), 1);
        s.driver.root().layoutIfNeeded();
        // Margins of 40 leave 170 of the card's 250, and the lower edge at 200 stays 20 above the
        // card's bottom.
        expectRect(ok->frame(), {40, 150, 170, 50});
        if (c.medias.size() == 1) s.driver.savePng("progress-card-success");

        // onPressedOkButton waits for the card to leave the screen; a second press changes nothing.
        if (c.okKey) {
            // The second press arrives while the card is already leaving. The count of one below
            // shows that it doesn't report OK twice.
            s.driver.key(*c.okKey);
            s.driver.key(*c.okKey);
        } else {
            s.driver.tap("okButton");
        }
        EXPECT_EQ(s.okPresses, 0);
        EXPECT_TRUE(s.cardIsPresented());
        s.driver.finishTransitions();
        EXPECT_EQ(s.okPresses, 1);
        EXPECT_FALSE(s.presenter->presentedViewController());
        EXPECT_TRUE(s.errors.empty());
        EXPECT_EQ(s.downloadCompletes.size(), 1u);
    }
    // One photo in total for the three cases, since two of the jobs had nothing to save.
    EXPECT_EQ(media::PhotoLibrary::shared().assets().size(), 1u);
}

TEST(DownloadProgressVC, AFailedJobShowsItsTitleAndClosesAfterOneSecondWithTheReasons) {
    testsupport::LocalBackend backend;
    using media::PhotoAuthorizationStatus;
    const std::string denied = "Photo library access denied. Please enable it in Settings.";
    struct Case {
        const char* name;
        PhotoAuthorizationStatus access;
        std::vector<Media> medias;
        std::string title;
        std::string message;
        bool permissionDenied;
        int counted;
    };
    // The "2 / 3" line appears only when something was saved, and the reasons number the items by
    // their place in the job, from one. A partial success adds one to the download count, not one
    // per saved item. With access denied and no items the job still fails, but there is no item to
    // report the denial, so the message is empty and the permission flag stays false.
    const Case cases[] = {
        {"partial success", PhotoAuthorizationStatus::authorized,
         {photo(backend.url("/media/photo.jpeg")), Media{}, photo(backend.url("/media/photo.jpeg"))},
         "⚠️ Partial success", "2 / 3 saved successfully\n\nMedia 2: Invalid media URL\n", false, 1},
        {"error page", PhotoAuthorizationStatus::authorized, {photo(backend.url("/media/error-page.jpeg"))},
         "❌ Download failed", "Media 1: Failed to save: The file is not an image that can be read.\n", false, 0},
        {"access denied", PhotoAuthorizationStatus::denied,
         {photo(backend.url("/media/photo.jpeg")), photo(backend.url("/media/photo.jpeg"))}, "❌ Download failed",
         "Media 1: " + denied + "\nMedia 2: " + denied + "\n", true, 0},
        {"access denied, no items", PhotoAuthorizationStatus::denied, {}, "❌ Download failed", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The photo library is shared, so each case sets its own access before the job starts.
        setPhotoAccess(c.access);
        const auto countBefore = downloadCount();
        CardScreen s;
        s.present(c.medias);
        s.waitForOutcome();

        EXPECT_EQ(s.downloadCompletes, std::vector<bool>{false});
        EXPECT_EQ(s.statusText(), c.title);
        EXPECT_EQ(downloadCount(), countBefore + c.counted);
        auto spinner = s.view<ui::ActivityIndicator>("activityIndicator");
        // The spinner stops but stays visible, because hidesWhenStopped is off, and no check mark
        // takes its place.
        EXPECT_FALSE(spinner->isHidden());
        EXPECT_FALSE(spinner->isAnimating());
        EXPECT_TRUE(s.view("successImageView")->isHidden());
        if (c.counted == 1) s.driver.savePng("progress-card-partial");

        // The two steps stand on either side of the one second delay: at 0.95 s nothing moves yet,
        // and at 1.05 s the dismissal is under way.
        s.driver.advance(0.95);
        EXPECT_TRUE(s.cardIsPresented());
        EXPECT_EQ(ui::ViewController::transitionsInFlight(), 0);
        s.driver.advance(0.1);
        EXPECT_EQ(ui::ViewController::transitionsInFlight(), 1) << "the card is on its way out";
        EXPECT_TRUE(s.errors.empty()) << "told only once the card has gone";
        s.driver.finishTransitions();
        EXPECT_FALSE(s.presenter->presentedViewController());
        // Exactly one report, made after the card has left, so the receiver is free to present
        // something of its own.
        EXPECT_EQ(s.errors, (std::vector<std::pair<std::string, bool>>{{c.message, c.permissionDenied}}));
        EXPECT_FALSE(s.view("okButton"));
        EXPECT_EQ(s.okPresses, 0);
    }
}

TEST(DownloadProgressVC, ReasonsWithoutAnErrorAndMixedFailuresReadAsTheyShould) {
    // Outcomes the pipeline does not make on this machine, given to the card directly.
    const auto failed = [](std::optional<DownloadError> error) { return DownloadResult{Media{}, false, std::move(error), {}}; };
    const DownloadResult saved{Media{}, true, std::nullopt, {}};
    struct Case {
        const char* name;
        std::vector<DownloadResult> results;
        std::string message;
        bool permissionDenied;
    };
    // A failure without an error falls back to "Unknown error". In the second case the first item
    // was saved, so the reasons start at Media 2, and the permission flag is set although another
    // item failed for a different reason.
    const Case cases[] = {
        {"no error", {failed(std::nullopt)}, "Media 1: Unknown error\n", false},
        {"network error and denial", {saved, failed(DownloadError::networkError("The network connection was lost.")),
                                       failed(DownloadError::permissionDenied())},
         "1 / 3 saved successfully\n\nMedia 2: Network error: The network connection was lost.\nMedia 3: Photo library "
         "access denied. Please enable it in Settings.\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardScreen s;
        s.presenter->presentViewController(s.card, true);
        s.driver.finishTransitions();
        // Hands the results straight to the card, the way the end of a job would. The 1.05 s that
        // follow pass the delayed close, and finishing its transition lets the error callback run.
        s.card->finishSaving(false, c.results);
        s.driver.advance(1.05);
        s.driver.finishTransitions();
        EXPECT_EQ(s.errors, (std::vector<std::pair<std::string, bool>>{{c.message, c.permissionDenied}}));
    }
}

TEST(DownloadProgressVC, AClosedCardIsNotKeptAliveAndHearsNothingMore) {
    testsupport::LocalBackend backend;
    grantPhotoAccess();
    CardScreen s;
    std::weak_ptr<DownloadProgressVC> weak = s.card;
    // The screen goes away in the very turn the job starts, before any status text arrives:
    // after that only the pipeline's listeners could still hold the card.
    s.presenter->presentViewController(s.card, true, [&] {
        // The order matters: the job has to be started through the pointer before reset empties
        // it. Dismissing without animation and dropping the test's own reference then leave no
        // owner on this side.
        s.card->startSaving({photo(backend.url("/media/photo.jpeg"))});
        s.presenter->dismissViewController(false);
        s.card.reset();
    });
    s.driver.finishTransitions();
    // The job is still running here, so this fails if its listeners hold the card strongly.
    EXPECT_TRUE(weak.expired());

    // The job runs to its end, but its status texts and its outcome reach no card.
    ASSERT_TRUE(core::testing::RunLoop::current().waitUntil(
        [] { return media::PhotoLibrary::shared().assets().size() == 1; }, 120));
    s.driver.runUntilIdle();
    // Longer than the 0.5 s spring and the 1 s close together, so a delayed step that was still
    // pending would show up in the checks below.
    s.driver.advance(2.0);
    EXPECT_TRUE(s.downloadCompletes.empty());
    // Compared with zero and not with an earlier reading, so this needs user defaults in which no
    // other job has been counted yet.
    EXPECT_EQ(downloadCount(), 0);
    EXPECT_EQ(s.okPresses, 0);
    EXPECT_TRUE(s.errors.empty());
    EXPECT_FALSE(s.presenter->presentedViewController());
}

TEST(DownloadProgressVC, ACardClosedBeforeItsDelayedCloseIsLeftAlone) {
    CardScreen s;
    s.presenter->presentViewController(s.card, true);
    s.driver.finishTransitions();
    // Starts the delayed close of a failed job, which is still pending while the owners are taken
    // away below.
    s.card->finishSaving(false, {});
    std::weak_ptr<DownloadProgressVC> weak = s.card;
    // Replacing the root makes the window let go of the presenter that shows the card. The two
    // resets then drop the test's own references, and all three are needed before the card can be
    // freed.
    s.window->setRootViewController(std::make_shared<ui::ViewController>());
    s.card.reset();
    s.presenter.reset();
    EXPECT_TRUE(weak.expired()) << "the 1.0 s close holds the card weakly";
    // Passes the moment of the close with the card already gone: nothing may be dismissed, and no
    // error may be reported.
    s.driver.advance(1.5);
    s.driver.finishTransitions();
    EXPECT_TRUE(s.errors.empty());
}
