// Alerts and action sheets in a real window: arrangement and order of the buttons, closing
// before the handler runs, the keyboard, text fields, the popover form and the photo prompt.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/testing/RunLoop.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/PhotoLibraryPrompt.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/testing/Driver.h"

using namespace ui;
using Style = AlertAction::Style;
using Titles = std::vector<std::string>;

namespace {

// A window with an empty root controller, shown and idle, for presenting alerts. The tests build a
// new one for each case, so that no open alert or keyboard focus carries over.
struct Screen {
    explicit Screen(Size size = {HostWindow::kDefaultWidth, HostWindow::kDefaultHeight}) : driver(size) {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver.runUntilIdle();
    }
    // Runs the opening animation to its end, because callers read frames and send taps straight
    // afterwards. Handing the alert back lets a caller present one it has just made and keep it.
    std::shared_ptr<AlertController> present(const std::shared_ptr<AlertController>& alert) {
        root->presentViewController(alert, true);
        driver.finishTransitions();
        return alert;
    }
    // Has to stay ahead of window: members are initialised in the order they are declared, and
    // window is made from the driver's window.
    ui::testing::Driver driver;
    std::shared_ptr<Window> window = Window::make(&driver.window());
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
};

// Titles in the order of the buttons on screen, which can differ from actionTitles(), the order in
// which the actions were added.
Titles shownTitles(const AlertController& alert) {
    Titles titles;
    for (const auto& b : alert.actionButtons()) titles.push_back(b->currentTitle());
    return titles;
}

}  // namespace

TEST(AlertLayout, ArrangesActionsAsTheMobileAlertDoes) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Style>> actions;
        // True if the buttons share one row, false if they are stacked.
        bool sideBySide;
        // From left to right in a row, from top to bottom in a stack.
        Titles shown;
    };
    // Cancel comes first in a row and last in a stack, wherever it was added: Create, Cancel is
    // shown as Cancel, Create, while Cancel, Rename Collection, Delete Collection ends with
    // Cancel. The other actions keep their order among themselves. Two actions share a row only if
    // their titles fit; otherwise they are stacked, as three are.
    const Case cases[] = {
        {"default then cancel", {{"Create", Style::normal}, {"Cancel", Style::cancel}}, true, {"Cancel", "Create"}},
        {"destructive then cancel", {{"Delete", Style::destructive}, {"Cancel", Style::cancel}}, true, {"Cancel", "Delete"}},
        {"two defaults", {{"Try Again", Style::normal}, {"Send Mail", Style::normal}}, true, {"Try Again", "Send Mail"}},
        {"three, cancel first",
         {{"Cancel", Style::cancel}, {"Rename Collection", Style::normal}, {"Delete Collection", Style::destructive}},
         false,
         {"Rename Collection", "Delete Collection", "Cancel"}},
        {"two too long to share a row",
         {{"Cancel", Style::cancel}, {"Go to the Photo Library Settings", Style::normal}},
         false,
         {"Go to the Photo Library Settings", "Cancel"}},
        {"one", {{"OK", Style::normal}}, false, {"OK"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        auto alert = AlertController::make("Title", "A message that is long enough to wrap onto a second line.",
                                           AlertController::Style::alert);
        Titles added;
        for (const auto& [title, style] : c.actions) {
            alert->addAction(AlertAction::make(title, style));
            added.push_back(title);
        }
        s.present(alert);
        // Only the buttons are rearranged; the list of actions stays as the caller built it.
        EXPECT_EQ(alert->actionTitles(), added);
        EXPECT_EQ(shownTitles(*alert), c.shown);
        EXPECT_EQ(alert->actionsSideBySide(), c.sideBySide);
        const Rect card = alert->card()->frame();
        EXPECT_EQ(card.width, AlertController::kAlertWidth);
        // The card stays centred both ways whatever its height, which varies with the number of
        // button rows.
        EXPECT_DOUBLE_EQ(card.midX(), HostWindow::kDefaultWidth / 2);
        EXPECT_DOUBLE_EQ(card.midY(), HostWindow::kDefaultHeight / 2);
        const auto buttons = alert->actionButtons();
        const Rect first = buttons.front()->frame(), last = buttons.back()->frame();
        // Button frames are relative to the card, so the last button ending at the card's height
        // means that no gap is left below it.
        EXPECT_DOUBLE_EQ(last.maxY(), card.height);
        if (c.sideBySide) {
            EXPECT_EQ(first.y, last.y);
            EXPECT_LT(first.x, last.x);
        } else {
            EXPECT_EQ(first.width, AlertController::kAlertWidth);
        }
    }
}

TEST(AlertLayout, WithoutTitleOrMessageTheButtonsStartAtTheTop) {
    Screen s;
    // With nullopt for both texts no labels are made at all, and the space they would take goes
    // too: the first button starts at 0, the card's top edge.
    auto alert = AlertController::make(std::nullopt, std::nullopt, AlertController::Style::alert);
    alert->addAction(AlertAction::make("Rename Collection", Style::normal));
    alert->addAction(AlertAction::make("Cancel", Style::cancel));
    s.present(alert);
    EXPECT_EQ(s.driver.find("alertTitle"), nullptr);
    EXPECT_EQ(s.driver.find("alertMessage"), nullptr);
    EXPECT_EQ(alert->actionButtons().front()->frame().y, 0);
    s.driver.savePng("gallery-alert-untitled");
}

TEST(AlertLayout, AMessageTallerThanTheWindowScrollsAndTheButtonsStayOnScreen) {
    std::string message = "2 / 3 saved successfully\n\n";
    // Forty lines in a window 560 high would leave 14 for each, even without the title, the
    // buttons and the margins, so the text cannot fit and has to scroll.
    for (int line = 1; line <= 40; ++line) message += "Media 2: Conversion failed: line " + std::to_string(line) + "\n";
    Screen s({390, 560});
    auto alert = AlertController::make("Download Status", message, AlertController::Style::alert);
    bool ok = false;
    alert->addAction(AlertAction::make("OK", Style::normal, [&](AlertAction&) { ok = true; }));
    alert->addAction(AlertAction::make("Send Mail", Style::normal));
    s.present(alert);
    // The views sit at different depths, so their own frames cannot be compared. This brings each
    // of them into window coordinates.
    const auto inWindow = [](const View& v) { return v.convertRect(v.bounds(), nullptr); };
    // The card keeps clear of the window's safe area, with a margin.
    const auto insideWindow = [&](Rect r) {
        // Read again on each call, since the resizing below may change the insets. Only top and
        // bottom are checked, as height is what runs short.
        const EdgeInsets safe = s.window->safeAreaInsets();
        return r.y >= safe.top && r.maxY() <= s.driver.root().bounds().height - safe.bottom;
    };
    // The second size is wider but much lower, as after a rotation. The alert stays open
    // throughout and has to fit itself to the new height.
    for (const Size size : {Size{390, 560}, Size{700, 380}}) {
        SCOPED_TRACE(size.height);
        s.driver.window().resizeTo(size);
        // Applies the new size at once; without it the checks could read frames from before the
        // resize.
        s.driver.root().layoutIfNeeded();
        EXPECT_TRUE(insideWindow(inWindow(*alert->card())));
        EXPECT_TRUE(insideWindow(inWindow(*s.driver.find("alertTitle"))));
        for (const auto& button : alert->actionButtons()) EXPECT_TRUE(insideWindow(inWindow(*button)));
    }
    // Back to the first size, so that the drag below starts from the narrow layout, in which the
    // text is longest.
    s.driver.window().resizeTo({390, 560});
    s.driver.root().layoutIfNeeded();
    s.driver.savePng("alert-long-message");

    // A drag over the text brings its end into view, the buttons staying where they are.
    auto messageLabel = s.driver.find("alertMessage");
    const double top = inWindow(*messageLabel).y;
    const Rect okFrame = inWindow(*alert->actionButtons().front());
    const Point centre = ui::testing::Driver::centerOf(*messageLabel);
    // The finger moves up by 400, but the label only has to follow by more than 300. The check
    // therefore does not depend on how much of the movement is used up before scrolling begins.
    s.driver.drag(centre, {centre.x, centre.y - 400}, 0.5);
    // Gives the scrolling time to settle before positions are read.
    s.driver.advance(2);
    EXPECT_LT(inWindow(*messageLabel).y, top - 300);
    // The buttons lie outside the scrolling part, so their frames must be exactly the same as
    // before the drag.
    EXPECT_EQ(inWindow(*alert->actionButtons().front()), okFrame);

    // When the window grows to fit the text, all of it shows again from the top.
    s.driver.window().resizeTo({390, 1400});
    s.driver.root().layoutIfNeeded();
    // The title is again 20 below the card's top edge. Had the scroll offset from the drag been
    // kept, it would sit higher, although there is nothing left to scroll.
    EXPECT_DOUBLE_EQ(inWindow(*s.driver.find("alertTitle")).y, inWindow(*alert->card()).y + 20);
    EXPECT_TRUE(s.driver.tapAlertAction("OK"));
    s.driver.finishTransitions();
    EXPECT_TRUE(ok);
}

TEST(AlertActions, CloseTheAlertBeforeTheHandlerRuns) {
    Screen s;
    auto alert = AlertController::make("New Collection", "Enter a name for your collection", AlertController::Style::alert);
    alert->addTextField([](TextField& field) {
        field.setPlaceholder("Collection name");
        field.setAutocapitalizationType(Autocapitalization::words);
    });
    // Noted inside the handler, because afterwards the alert is gone in either order and the test
    // could not tell which came first.
    bool alertGoneInHandler = false;
    std::string typed;
    int runs = 0;
    alert->addAction(AlertAction::make("Create", Style::normal, [&](AlertAction&) {
        ++runs;
        alertGoneInHandler = s.root->presentedViewController() == nullptr;
        // Handlers read their input after the alert has closed, so the field and its text must
        // outlive the closing.
        typed = alert->textFields().front()->text();
    }));
    alert->addAction(AlertAction::make("Cancel", Style::cancel));
    s.present(alert);
    EXPECT_EQ(s.driver.topAlert(), alert);
    EXPECT_EQ(alert->textFields().front()->autocapitalizationType(), Autocapitalization::words);
    // The first field takes the keyboard when the alert appears.
    s.driver.type("Trips");
    s.driver.savePng("gallery-alert");
    ASSERT_TRUE(s.driver.tapAlertAction("Create"));
    // A second tap while the alert closes changes nothing.
    s.driver.tapAlertAction("Create");
    // Still 0 after two taps: the handler waits for the closing transition. When that has
    // finished, the count must be 1, not 2.
    EXPECT_EQ(runs, 0);
    s.driver.finishTransitions();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(alertGoneInHandler);
    EXPECT_EQ(typed, "Trips");
    EXPECT_EQ(s.driver.topAlert(), nullptr);
}

TEST(AlertActions, EscapeCancelsAndReturnChoosesThePreferredOrOnlyAction) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Style>> actions;
        const char* preferred;  // title of the preferred action, if any
        KeyPress::Key key;
        bool withField;
        std::string ran;  // empty: the alert stays
        const char* named = nullptr;  // title of the action named for the key, if any
    };
    using K = KeyPress::Key;
    const std::vector<std::pair<std::string, Style>> cancelUpdate{{"Cancel", Style::cancel}, {"Update", Style::normal}};
    const std::vector<std::pair<std::string, Style>> onlyOk{{"OK", Style::normal}};
    const std::vector<std::pair<std::string, Style>> onlyCancelOk{{"OK", Style::cancel}};
    const std::vector<std::pair<std::string, Style>> threeChoices{
        {"Try Again", Style::normal}, {"Send Mail", Style::normal}, {"OK", Style::normal}};
    // The table fixes an order of choice. The action named for the key goes first; then Escape
    // takes the cancel action and Return the preferred one; failing that, a lone candidate is
    // taken, such as Update beside Cancel or a single OK. With several candidates and none marked,
    // the key does nothing. So Escape on Cancel and Update runs Cancel, but runs Update once that
    // is named for Escape.
    const Case cases[] = {
        {"escape runs cancel", cancelUpdate, nullptr, K::escape, false, "Cancel"},
        {"return runs the one other action", cancelUpdate, nullptr, K::returnKey, false, "Update"},
        {"return in the field", cancelUpdate, nullptr, K::returnKey, true, "Update"},
        {"escape in the field", cancelUpdate, nullptr, K::escape, true, "Cancel"},
        {"escape closes an alert with one OK", onlyOk, nullptr, K::escape, false, "OK"},
        {"return closes an alert with one OK", onlyOk, nullptr, K::returnKey, false, "OK"},
        {"return runs a lone cancel-styled OK", onlyCancelOk, nullptr, K::returnKey, false, "OK"},
        {"return runs the preferred of several", threeChoices, "Send Mail", K::returnKey, false, "Send Mail"},
        {"return picks none of several unmarked", threeChoices, nullptr, K::returnKey, false, ""},
        {"escape without cancel among several", threeChoices, nullptr, K::escape, false, ""},
        {"return runs the action named for it", threeChoices, nullptr, K::returnKey, false, "OK", "OK"},
        {"return in the field runs the action named for it", threeChoices, nullptr, K::returnKey, true, "OK", "OK"},
        {"escape runs the action named for it", threeChoices, nullptr, K::escape, false, "OK", "OK"},
        {"the named action goes before the preferred", threeChoices, "Send Mail", K::returnKey, false, "OK", "OK"},
        {"the named action goes before cancel", cancelUpdate, nullptr, K::escape, false, "Update", "Update"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        std::string ran;
        auto alert = AlertController::make("Update Available", std::nullopt, AlertController::Style::alert);
        if (c.withField) alert->addTextField();
        auto record = [&](AlertAction& a) { ran = a.title(); };
        for (const auto& [title, style] : c.actions) {
            auto action = AlertAction::make(title, style, record);
            // The marks are set before the action is added, so the alert has to accept an action
            // here that is not yet in its list.
            if (c.preferred && title == c.preferred) alert->preferredAction = action;
            // The conditional picks the member to assign: escapeKeyAction for an Escape case,
            // returnKeyAction for the others.
            if (c.named && title == c.named) (c.key == K::escape ? alert->escapeKeyAction : alert->returnKeyAction) = action;
            alert->addAction(action);
        }
        s.present(alert);
        s.driver.key(c.key);
        // A handler runs only after its alert has closed, so ran stays empty until the transition
        // is over.
        s.driver.finishTransitions();
        EXPECT_EQ(ran, c.ran);
        // Running an action and closing go together: if no action was expected to run, the alert
        // must still be on top.
        EXPECT_EQ(s.driver.topAlert() == nullptr, !c.ran.empty());
    }
}

TEST(ActionSheet, KeepsCancelApartAtTheBottomAndFloatsAtItsSourceOnLargeWindows) {
    auto makeSheet = [] {
        auto sheet = AlertController::make("Select Mail App", "Please select an email app to send the message.",
                                           AlertController::Style::actionSheet);
        // Cancel is added first, so its place at the bottom, or its absence from the popover, must
        // come from its style and not from the order of adding.
        sheet->addAction(AlertAction::make("Cancel", Style::cancel));
        sheet->addAction(AlertAction::make("Gmail", Style::normal));
        sheet->addAction(AlertAction::make("Default Mail", Style::normal));
        return sheet;
    };
    {
        Screen phone;
        auto sheet = phone.present(makeSheet());
        EXPECT_EQ(shownTitles(*sheet), (Titles{"Gmail", "Default Mail", "Cancel"}));
        const Rect cancel = phone.driver.findText("Cancel")->convertRect(phone.driver.findText("Cancel")->bounds(), nullptr);
        // The cancel button rests on the bottom safe area, and the next check has it start below
        // the card's lower edge, so it is a block of its own and not the card's last row.
        EXPECT_DOUBLE_EQ(cancel.maxY(), HostWindow::kDefaultHeight - Window::kPhoneSafeArea.bottom);
        EXPECT_GT(cancel.y, sheet->card()->frame().maxY());
        EXPECT_FALSE(sheet->isPopover());
        phone.driver.savePng("gallery-action-sheet");
        // A tap on the dimmed backdrop is the cancel action.
        phone.driver.tapAt({HostWindow::kDefaultWidth / 2, 100});
        phone.driver.finishTransitions();
        EXPECT_EQ(phone.driver.topAlert(), nullptr);
    }
    {
        Screen tablet({1024, 768});
        auto sheet = makeSheet();
        auto source = tablet.root->view();
        // A source without width or height, at the centre of the root view. The popover is placed
        // by this point.
        sheet->setPopoverSource(source, {source->bounds().midX(), source->bounds().midY(), 0, 0});
        tablet.present(sheet);
        EXPECT_TRUE(sheet->isPopover());
        // The popover form has no Cancel button, although the action was added.
        EXPECT_EQ(shownTitles(*sheet), (Titles{"Gmail", "Default Mail"}));
        const Rect card = sheet->card()->frame();
        EXPECT_EQ(card.width, AlertController::kSheetPopoverWidth);
        // The card is centred on the source point: 1024 / 2 = 512 across and 768 / 2 = 384 down.
        EXPECT_DOUBLE_EQ(card.midX(), 512);
        EXPECT_DOUBLE_EQ(card.midY(), 384);
    }
}

TEST(PhotoLibraryPrompt, AsksWithASystemAlertAndRecordsTheAnswer) {
    struct Case {
        const char* answer;  // the button tapped, or what the key stands for
        std::optional<KeyPress::Key> key;
    };
    const Case cases[] = {
        {"Allow", std::nullopt},
        {"Don't Allow", std::nullopt},
        {"Allow", KeyPress::Key::returnKey},
        {"Don't Allow", KeyPress::Key::escape},
    };
    for (const auto& c : cases) {
        const std::string answer = c.answer;
        SCOPED_TRACE(answer + (c.key ? " by key" : ""));
        auto& library = media::PhotoLibrary::shared();
        // The library is shared and keeps its status, so the answer from the previous case has to
        // be cleared, or there would be nothing left to ask.
        library.setAuthorizationStatus(media::PhotoAuthorizationStatus::notDetermined);
        Screen s;
        installPhotoLibraryPrompt();
        // Empty until the callback has run, which keeps "no answer yet" apart from each possible
        // status.
        std::optional<media::PhotoAuthorizationStatus> heard;
        library.requestAuthorization(media::PhotoAccessLevel::addOnly, [&](auto status) { heard = status; });
        s.driver.finishTransitions();
        auto alert = s.driver.topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), "“Keepsake” Would Like to Add to your Photos");
        EXPECT_EQ(alert->actionTitles(), (Titles{"Don't Allow", "Allow"}));
        if (c.key) {
            s.driver.key(*c.key);
        } else {
            ASSERT_TRUE(s.driver.tapAlertAction(answer));
        }
        s.driver.finishTransitions();
        // The callback may come later than the end of the closing transition, so the loop runs on
        // until it has been heard.
        ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return heard.has_value(); }));
        // Key and button must lead to the same result: Return counts as Allow and gives
        // authorized, Escape counts as Don't Allow and gives denied.
        const auto expected = answer == "Allow" ? media::PhotoAuthorizationStatus::authorized
                                                : media::PhotoAuthorizationStatus::denied;
        EXPECT_EQ(*heard, expected);
        EXPECT_EQ(library.authorizationStatus(), expected);
    }
}
