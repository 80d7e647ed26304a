// Feedback mail end to end in a real window: the compose sheet with each kind's subject and
// body, sending through a stand-in sendmail, and, without one, the mail applications that the
// desktop knows handlers for (real xdg-mime over a private home) through a stand-in opener.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QKeyEvent>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/backend/DeviceLanguage.h"
#include "app/backend/DeviceModelName.h"
#include "app/screens/EmailHelper.h"
#include "platform/core/Locale.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "platform/core/testing/QtMessageCapture.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/services/Bundle.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/host/AppearanceWatcher.h"
#include "platform/ui/testing/Driver.h"
#include "tests/support/BlockingProgram.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

using testsupport::readFile;
using testsupport::writeFile;

namespace {

fs::path bin() { return core::Paths::home() / "bin"; }

// sendmail and the desktop's opener cannot run here: scripts stand in, recording the message
// and the URL. A sendmail path that names nothing leaves the computer unable to send mail.
void useStandIns(bool withSendmail) {
    writeFile(bin() / "sendmail",
              "#!/bin/sh\ncat > \"$(dirname \"$0\")/sendmail.message\"\nexit \"$(cat \"$(dirname \"$0\")/sendmail.exit\")\"\n");
    writeFile(bin() / "sendmail.exit", "0");
    // Written beside and moved into place, so a waiting test never reads half a URL.
    writeFile(bin() / "opener",
              "#!/bin/sh\nd=$(dirname \"$0\")\nprintf '%s' \"$1\" > \"$d/opener.part\" && mv \"$d/opener.part\" \"$d/opener.url\"\n");
    ::chmod((bin() / "sendmail").c_str(), 0755);
    ::chmod((bin() / "opener").c_str(), 0755);
    const fs::path settings = core::Paths::home() / "mail-settings.json";
    const std::string sendmail = withSendmail ? (bin() / "sendmail").string() : (bin() / "no-sendmail").string();
    writeFile(settings, "{\"sendmailProgram\": \"" + sendmail + "\", \"urlOpenerProgram\": \"" +
                            (bin() / "opener").string() +
                            "\", \"mailFrom\": \"tester@example.org\", \"supportMail\": \"support@example.org\"}");
    ::setenv("KEEPSAKE_SETTINGS", settings.c_str(), 1);
}

// Gives exactly these URL schemes a handler in the private home.
void registerSchemes(const std::vector<std::string>& schemes) {
    writeFile(core::Paths::dataHome() / "applications" / "mail-handler.desktop",
              "[Desktop Entry]\nType=Application\nName=Mail\nExec=true %u\n");
    std::string list = "[Default Applications]\n";
    for (const auto& scheme : schemes) list += "x-scheme-handler/" + scheme + "=mail-handler.desktop\n";
    writeFile(core::Paths::configHome() / "mimeapps.list", list);
}

struct Screen {
    ui::testing::Driver driver;
    std::shared_ptr<ui::Window> window = ui::Window::make(&driver.window());
    std::shared_ptr<ui::ViewController> screen = ui::ViewController::make();

    Screen() {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        driver.finishTransitions();
    }
    std::shared_ptr<MailComposeVC> sheet() { return std::dynamic_pointer_cast<MailComposeVC>(driver.topViewController()); }
};

// What every body holds after the room for the user's words.
std::string deviceLines() {
    return "\n\n\n\n\n---\niOS: " + services::DeviceInfo::systemVersion() + "\nDevice: " + deviceModelName() +
           "\nApp Version: " + services::Bundle::main().infoDictionary()->at("CFBundleShortVersionString").get<std::string>() + "\nDevice ID: " + *services::DeviceInfo::vendorIdentifier() +
           "\nLanguage: " + deviceLanguage() + " / " + core::Locale::current().regionCode().value_or("");
}

// Keys as a keyboard sends them, each with the text it types.
void typeOnKeyboard(ui::testing::Driver& driver, const std::string& text) {
    for (const QChar c : QString::fromStdString(text)) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&driver.window(), &press);
    }
    driver.runUntilIdle();
}

// The body of a quoted-printable message, decoded, with plain line feeds.
std::string decodedBody(const std::string& message) {
    const auto start = message.find("\n\n") != std::string::npos ? message.find("\n\n") + 2 : message.find("\r\n\r\n") + 4;
    std::string body = message.substr(start), lines;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r') continue;
        if (body[i] == '=' && i + 1 < body.size() && (body[i + 1] == '\n' || body[i + 1] == '\r')) {
            i = body.find('\n', i);
        } else if (body[i] == '=' && i + 2 < body.size()) {
            lines += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            lines += body[i];
        }
    }
    return lines;
}

}  // namespace

TEST(EmailHelper, TheSheetCarriesEachKindsSubjectAndTheDeviceDetails) {
    useStandIns(true);
    // A mail application is there too, but a computer that can send mail uses the sheet.
    registerSchemes({"mailto"});
    struct Case {
        int kind;
        const char* link;
        const char* clipboard;
        const char* subject;
        std::string lastLine;
    };
    const Case cases[] = {
        {0, "", "", "Feedback", ""},
        {1, "https://www.facebook.com/share/p/1", "facebook clipboard", "Post Feedback",
         "\nInput Text: https://www.facebook.com/share/p/1"},
        {2, "", "see https://m.facebook.com/story", "Download Feedback",
         "\nClipboard Text: see https://m.facebook.com/story"},
        {3, "", "StatusCode 500", "Launch Feedback", "\nClipboard Text: StatusCode 500"},
        {7, "", "nothing to see", "Launch Feedback", ""},
        {0, "", "Facebook with a capital", "Feedback", ""},
    };
    Screen s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject + std::string(" ") + c.clipboard);
        services::Pasteboard::general().setString(c.clipboard);
        EmailHelper::shared().sendFeedback(s.screen, static_cast<FeedbackKind>(c.kind), c.link);
        s.driver.finishTransitions();
        auto sheet = s.sheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->message().to, std::vector<std::string>{"support@example.org"});
        EXPECT_EQ(sheet->message().subject, c.subject);
        EXPECT_EQ(sheet->bodyText(), deviceLines() + c.lastLine);
        EXPECT_NE(s.driver.findText("Subject: " + std::string(c.subject)), nullptr);
        EXPECT_NE(s.driver.findText("To: support@example.org"), nullptr);
        s.driver.tap("mailCancelButton");
        s.driver.finishTransitions();
        EXPECT_EQ(s.driver.topViewController(), s.screen);
    }
}

TEST(EmailHelper, SendHandsTheEditedMailOverAndAFailureKeepsTheSheet) {
    useStandIns(true);
    Screen s;
    services::Pasteboard::general().setString("");
    EmailHelper::shared().sendFeedback(s.screen, FeedbackKind::general);
    s.driver.finishTransitions();
    auto sheet = s.sheet();
    ASSERT_NE(sheet, nullptr);
    // The caret waits at the top, in the room left for the user's words.
    typeOnKeyboard(s.driver, "Saving fails");
    s.driver.key(ui::KeyPress::Key::returnKey);
    typeOnKeyboard(s.driver, "every time ✓");
    s.driver.savePng("mail-compose-sheet");

    // A failed mail prints one error line, the composer's, and nothing from Qt.
    writeFile(bin() / "sendmail.exit", "75");
    core::testing::ConsoleCapture console;
    core::testing::QtMessageCapture qtMessages;
    s.driver.tap("mailSendButton");
    ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return s.driver.topAlert() != nullptr; }));
    s.driver.finishTransitions();
    EXPECT_EQ(s.driver.topAlert()->alertTitle(), "Cannot Send Mail");
    std::vector<std::string> errorLines;
    for (const auto& line : console.lines()) {
        if (line.starts_with("❌")) errorLines.push_back(line);
    }
    EXPECT_EQ(errorLines, std::vector<std::string>{
                              "❌ Mail send error: The mail system is busy or unreachable for now; please try again later."});
    EXPECT_EQ(qtMessages.messages(), std::vector<std::string>{});
    s.driver.tapAlertAction("OK");
    s.driver.finishTransitions();
    EXPECT_EQ(s.sheet(), sheet);
    EXPECT_EQ(sheet->bodyText(), "Saving fails\nevery time ✓" + deviceLines());

    writeFile(bin() / "sendmail.exit", "0");
    s.driver.tap("mailSendButton");
    ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return !sheet->isVisible(); }));
    s.driver.finishTransitions();
    EXPECT_EQ(s.driver.topViewController(), s.screen);
    const auto message = readFile(bin() / "sendmail.message");
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find("Subject: Feedback"), std::string::npos);
    EXPECT_NE(message->find("To: support@example.org"), std::string::npos);
    EXPECT_EQ(decodedBody(*message).rfind("Saving fails\nevery time ✓" + deviceLines(), 0), 0u) << decodedBody(*message);
}

// The sheet in dark: its card stands apart from the black screen beneath, and a live switch
// draws exactly what a sheet opened in dark draws (tint, caret and all).
TEST(EmailHelper, TheSheetFollowsALiveSwitchToDarkAndStandsApartFromTheScreen) {
    useStandIns(true);
    services::Pasteboard::general().setString("");
    auto openSheet = [](Screen& s) {
        EmailHelper::shared().sendFeedback(s.screen, FeedbackKind::general);
        s.driver.finishTransitions();
        return s.sheet();
    };
    Screen switched;
    ASSERT_NE(openSheet(switched), nullptr);
    const QImage light = switched.driver.render();
    ui::AppearanceWatcher::apply(ui::Appearance::dark);
    const QImage afterSwitch = switched.driver.render();
    Screen fresh;
    auto sheet = openSheet(fresh);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(afterSwitch, fresh.driver.render());

    const auto card = fresh.driver.find("mailComposeCard");
    ASSERT_NE(card, nullptr);
    const ui::Rect r = card->convertRect(card->bounds(), nullptr);
    auto pixel = [](const QImage& image, double x, double y) { return image.pixelColor(int(x * 2), int(y * 2)); };
    const double x = r.x + r.width / 2, y = r.maxY() - 20;
    // Under the 30 % dim, the black screen beside the card stays black; the card is the elevated background.
    EXPECT_EQ(pixel(afterSwitch, 2, y), QColor(Qt::black));
    EXPECT_EQ(pixel(afterSwitch, x, y), QColor(0x1C, 0x1C, 0x1E));
    EXPECT_EQ(pixel(light, x, y), QColor(Qt::white));
    ui::AppearanceWatcher::apply(ui::Appearance::light);
}

TEST(EmailHelper, WithoutSendmailTheInstalledMailAppsDecide) {
    useStandIns(false);
    const std::string link = "https://www.facebook.com/watch?v=1&ref=share";
    struct Case {
        const char* name;
        std::vector<std::string> schemes;
        // An alert's or sheet's titles, else nothing shows and the one app opens.
        std::vector<std::string> actions;
        const char* choose;
        std::string openedPrefix;
    };
    const Case cases[] = {
        {"none", {"https"}, {"OK"}, "OK", ""},
        {"only the default", {"mailto"}, {}, "", "mailto:support@example.org?subject=Post%20Feedback&body=%0A%0A%0A%0A%0A---%0AiOS:%20"},
        {"several", {"readdle-spark", "ms-outlook", "googlegmail"}, {"Gmail", "Outlook", "Spark", "Cancel"}, "Spark",
         "readdle-spark://compose?recipient=support@example.org&subject=Post%20Feedback&body=%0A%0A%0A%0A%0A---"},
        {"cancelled", {"ymail", "mailto"}, {"Yahoo Mail", "Default Mail", "Cancel"}, "Cancel", ""},
    };
    Screen s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registerSchemes(c.schemes);
        fs::remove(bin() / "opener.url");
        EmailHelper::shared().sendFeedback(s.screen, FeedbackKind::post, link);
        ASSERT_TRUE(core::testing::RunLoop::current().waitUntil(
            [&] { return s.driver.topAlert() != nullptr || fs::exists(bin() / "opener.url"); }));
        s.driver.finishTransitions();
        auto alert = s.driver.topAlert();
        if (c.actions.empty()) {
            EXPECT_EQ(alert, nullptr);
        } else {
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->actionTitles(), c.actions);
            if (c.actions.size() == 1) {
                EXPECT_EQ(alert->alertTitle(), "Error");
                EXPECT_EQ(alert->message(), "Mail app is not available.");
            } else {
                EXPECT_EQ(alert->preferredStyle(), ui::AlertController::Style::actionSheet);
                EXPECT_EQ(alert->alertTitle(), "Select Mail App");
                EXPECT_EQ(alert->message(), "Please select an email app to send the message.");
            }
            EXPECT_TRUE(s.driver.tapAlertAction(c.choose));
            s.driver.finishTransitions();
        }
        if (c.openedPrefix.empty()) {
            EXPECT_FALSE(fs::exists(bin() / "opener.url"));
            continue;
        }
        ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return fs::exists(bin() / "opener.url"); }));
        const std::string opened = readFile(bin() / "opener.url").value_or("");
        EXPECT_EQ(opened.rfind(c.openedPrefix, 0), 0u) << opened;
        // The link keeps its "&" and "=" inside the body instead of cutting the query.
        EXPECT_NE(opened.find("Input%20Text:%20https://www.facebook.com/watch?v%3D1%26ref%3Dshare"), std::string::npos)
            << opened;
    }
}

TEST(EmailHelper, AComputerWithoutAVendorIdentifierSaysUnknown) {
    useStandIns(true);
    // A file where the identifier's folder belongs: no identifier can be read or kept.
    writeFile(core::Paths::dataHome() / "keepsake", "not a folder");
    ASSERT_FALSE(services::DeviceInfo::vendorIdentifier().has_value());
    Screen s;
    EmailHelper::shared().sendFeedback(s.screen, FeedbackKind::download, "https://fb.watch/x");
    s.driver.finishTransitions();
    ASSERT_NE(s.sheet(), nullptr);
    EXPECT_NE(s.sheet()->bodyText().find("\nDevice ID: Unknown\nLanguage: "), std::string::npos) << s.sheet()->bodyText();
}

// The questions for mail applications are ours: a quit ends them, and nothing shows after it.
TEST(EmailHelper, AQuitEndsTheSearchForMailAppsAndShowsNothing) {
    useStandIns(false);
    testsupport::BlockingProgram query(bin(), "xdg-mime");
    Screen s;
    EmailHelper::shared().sendFeedback(s.screen, FeedbackKind::general);
    const auto runs = query.waitForRuns(EmailHelper::mailAppCandidates("", "", "").size());
    ASSERT_TRUE(runs);
    EXPECT_TRUE(query.quitDoesNotWait());
    for (const pid_t run : *runs) EXPECT_FALSE(testsupport::BlockingProgram::isRunning(run));
    s.driver.finishTransitions();
    EXPECT_EQ(s.driver.topAlert(), nullptr);
}
