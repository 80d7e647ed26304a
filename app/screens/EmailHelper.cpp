/*
 * Turns a feedback request into a mail and picks the way to send it. sendFeedback remembers the
 * presenting screen, builds subject and body, then either shows the compose sheet or looks for
 * mail applications on a worker thread and returns to the main queue with the result. What is
 * shown later finds its screen through the weak presentingVC, so a screen that has gone away in
 * the meantime means that no sheet, picker or alert appears.
 */
#include "app/screens/EmailHelper.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <future>

#include "app/backend/DeviceLanguage.h"
#include "app/backend/DeviceModelName.h"
#include "app/backend/Globals.h"
#include "platform/core/Locale.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Url.h"
#include "platform/core/WorkerThreads.h"
#include "platform/services/Bundle.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/MailComposer.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/UrlOpener.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/Application.h"

namespace {

std::string bundleVersion() {
    const auto& info = services::Bundle::main().infoDictionary();
    // The type is checked before the read because get<std::string>() throws on a JSON value that
    // is not a string; a missing or odd entry gives "Unknown" instead.
    if (info && info->contains("CFBundleShortVersionString") && (*info)["CFBundleShortVersionString"].is_string()) {
        return (*info)["CFBundleShortVersionString"].get<std::string>();
    }
    return "Unknown";
}

// Uses find because operator[] cannot be used on a const map. A missing key gives an empty text,
// so the mail keeps its label with nothing after it.
std::string valueOf(const std::map<std::string, std::string>& details, const std::string& key) {
    auto it = details.find(key);
    return it == details.end() ? std::string() : it->second;
}

}  // namespace

EmailHelper& EmailHelper::shared() {
    static EmailHelper helper;
    return helper;
}

std::string EmailHelper::feedbackSubject(FeedbackKind kind) {
    switch (kind) {
        case FeedbackKind::general:
            return "Feedback";
        case FeedbackKind::post:
            return "Post Feedback";
        case FeedbackKind::download:
            return "Download Feedback";
        // Takes the launch kind, and gives a subject for a value outside the enum too.
        default:
            return "Launch Feedback";
    }
}

std::map<std::string, std::string> EmailHelper::collectDeviceInfo(const std::string& link) {
    std::map<std::string, std::string> details{
        {"systemVersion", services::DeviceInfo::systemVersion()},
        {"modelName", deviceModelName()},
        {"appVersion", bundleVersion()},
        {"deviceUniqueID", services::DeviceInfo::vendorIdentifier().value_or("Unknown")},
        {"language", deviceLanguage() + " / " + core::Locale::current().regionCode().value_or("")},
    };
    // A given link wins: the function returns here and the clipboard is not read at all.
    if (!link.empty()) {
        details["inputText"] = link;
        return details;
    }
    const std::string clipboard = services::Pasteboard::general().string().value_or("");
    for (const char* marker : {"fb", "facebook", "StatusCode"}) {
        if (clipboard.find(marker) != std::string::npos) {
            details["clipboardText"] = clipboard;
            break;
        }
    }
    return details;
}

std::string EmailHelper::composeFeedbackBody(const std::map<std::string, std::string>& details) {
    // The empty lines leave the user room to write above the device details.
    std::string body = "\n\n\n\n\n---";
    body += "\niOS: " + valueOf(details, "systemVersion");
    body += "\nDevice: " + valueOf(details, "modelName");
    body += "\nApp Version: " + valueOf(details, "appVersion");
    body += "\nDevice ID: " + valueOf(details, "deviceUniqueID");
    body += "\nLanguage: " + valueOf(details, "language");
    if (details.contains("inputText")) {
        body += "\nInput Text: " + valueOf(details, "inputText");
    } else if (details.contains("clipboardText")) {
        body += "\nClipboard Text: " + valueOf(details, "clipboardText");
    }
    return body;
}

void EmailHelper::sendFeedback(const std::shared_ptr<ui::ViewController>& presenter, FeedbackKind kind,
                               const std::string& link) {
    // Must be set before either branch below, since both find their screen through it. A later
    // call replaces it, and whatever is still on its way for the earlier mail then appears from
    // the new screen.
    presentingVC = presenter;
    const std::string body = composeFeedbackBody(collectDeviceInfo(link));
    const std::string subject = feedbackSubject(kind);
    const std::string recipient = Globals::shared().mail;
    if (services::MailComposer::shared().canSendMail()) {
        presentMailComposer(subject, body, recipient);
    } else {
        sendWithMailApps(subject, body, recipient);
    }
}

void EmailHelper::presentMailComposer(const std::string& subject, const std::string& body,
                                      const std::string& recipient) {
    auto presenter = presentingVC.lock();
    if (!presenter) return;
    auto composer = ui::ViewController::make<MailComposeVC>(services::MailComposer::Message{{recipient}, subject, body});
    composer->mailComposeDelegate = &EmailHelper::shared();
    presenter->presentViewController(composer, true);
}

// The sheet is closed in the same way whatever the result was.
void EmailHelper::mailComposeControllerDidFinish(MailComposeVC& controller, MailComposeResult) {
    controller.dismissViewController(true);
}

std::string EmailHelper::encodedForQuery(const std::string& text) {
    // The query characters that may stand in a value; "&", "=", "+" and "#" would cut or
    // change it.
    static const QByteArray kKept = "!$'()*,;:@/?";
    // Letters, digits and "-", ".", "_", "~" stay as they are, as do the kept characters; the rest
    // becomes the percent form of its UTF-8 bytes. "a&b c" gives "a%26b%20c", and a line break in
    // the body gives "%0A".
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(text), kKept);
    return encoded.toStdString();
}

std::vector<EmailHelper::MailApp> EmailHelper::mailAppCandidates(const std::string& to, const std::string& subject,
                                                                 const std::string& body) {
    // Starts with "&" because the links that use it already have a first parameter, the recipient.
    // The mailto link carries its address before the "?", so it spells out its own query with
    // subject as the first parameter. The texts are joined as they come and must already be
    // encoded.
    const std::string query = "&subject=" + subject + "&body=" + body;
    return {
        {"Gmail", "googlegmail://co?to=" + to + query},
        {"Outlook", "ms-outlook://compose?to=" + to + query},
        {"Yahoo Mail", "ymail://mail/compose?to=" + to + query},
        {"Spark", "readdle-spark://compose?recipient=" + to + query},
        {"Default Mail", "mailto:" + to + "?" + "subject=" + subject + "&body=" + body},
    };
}

std::vector<EmailHelper::MailApp> EmailHelper::availableMailApps(const std::vector<MailApp>& candidates,
                                                                 const std::stop_token& stop) {
    std::vector<std::future<bool>> answers;
    // Each question runs on a thread of its own, so the wait is about as long as the slowest
    // answer and not the sum of them all. A link that does not parse counts as unavailable without
    // asking the desktop.
    for (const auto& candidate : candidates) {
        answers.push_back(std::async(std::launch::async, [url = candidate.url, stop] {
            return core::Url::parse(url).has_value() && services::UrlOpener::shared().canOpen(url, stop);
        }));
    }
    std::vector<MailApp> available;
    // get() blocks until that answer is in. Collecting by index keeps the order of the candidates,
    // whichever answer comes first.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (answers[i].get()) available.push_back(candidates[i]);
    }
    return available;
}

void EmailHelper::sendWithMailApps(const std::string& subject, const std::string& body, const std::string& recipient) {
    // Encoded once here, for all candidates alike.
    auto candidates = mailAppCandidates(encodedForQuery(recipient), encodedForQuery(subject), encodedForQuery(body));
    // Each handler query runs a program for up to a tenth of a second: keep them off the main
    // thread. A quit ends them and shows nothing.
    std::stop_source quit;
    core::WorkerThreads::start(
        [candidates = std::move(candidates), stop = quit.get_token()] {
            auto apps = availableMailApps(candidates, stop);
            // Without this check a quit would lead to a false alert: stopped questions are
            // answered no, which leaves an empty list, and that reads as "no mail application".
            if (stop.stop_requested()) return;
            // Back to the main queue, since presenting and presentingVC belong to the main thread.
            core::MainQueue::async([apps = std::move(apps)] { EmailHelper::shared().presentMailApps(apps); });
        },
        [quit]() mutable { quit.request_stop(); });
}

// A single application is opened without asking, as there is nothing to choose.
void EmailHelper::presentMailApps(const std::vector<MailApp>& apps) {
    if (apps.empty()) {
        showMailUnavailableAlert();
    } else if (apps.size() == 1) {
        openMailApp(apps.front().url);
    } else {
        showMailAppPicker(apps);
    }
}

void EmailHelper::showMailAppPicker(const std::vector<MailApp>& apps) {
    auto presenter = presentingVC.lock();
    if (!presenter) return;
    auto sheet = ui::AlertController::make("Select Mail App", "Please select an email app to send the message.",
                                           ui::AlertController::Style::actionSheet);
    // Each action keeps its own copy of the link, because the list is gone by the time the user
    // picks.
    for (const auto& app : apps) {
        sheet->addAction(ui::AlertAction::make(app.name, ui::AlertAction::Style::normal,
                                               [url = app.url](ui::AlertAction&) { EmailHelper::shared().openMailApp(url); }));
    }
    sheet->addAction(ui::AlertAction::make("Cancel", ui::AlertAction::Style::cancel));
    const auto view = presenter->view();
    const ui::Rect bounds = view->bounds();
    // Gives a sheet shown as a popover a point to attach to: an empty rectangle at the centre of
    // the view. Bounds of 400 by 800 at the origin give the point (200, 400).
    sheet->setPopoverSource(view, {bounds.x + bounds.width / 2, bounds.y + bounds.height / 2, 0, 0});
    presenter->presentViewController(sheet, true);
}

void EmailHelper::openMailApp(const std::string& url) { ui::Application::shared().openURL(url); }

void EmailHelper::showMailUnavailableAlert() {
    auto presenter = presentingVC.lock();
    if (!presenter) return;
    auto alert = ui::AlertController::make("Error", "Mail app is not available.", ui::AlertController::Style::alert);
    alert->addAction(ui::AlertAction::make("OK", ui::AlertAction::Style::normal));
    presenter->presentViewController(alert, true);
}
