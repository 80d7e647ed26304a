#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "app/screens/MailComposeVC.h"
#include "platform/ui/controllers/ViewController.h"

// Where a feedback mail was sent from; it picks the subject.
enum class FeedbackKind : std::uint8_t { general = 0, post = 1, download = 2, launch = 3 };

// Feedback mail to the support address: a subject by kind and a plain-text body of device
// details. Our compose sheet when the computer can send mail; otherwise the compose link of
// an installed mail application (the user picks one when there are several), or an alert
// when there is none. Main thread only.
class EmailHelper : public MailComposeDelegate {
public:
    struct MailApp {
        std::string name;
        std::string url;
        friend bool operator==(const MailApp&, const MailApp&) = default;
    };

    // Made on first use, never destroyed.
    static EmailHelper& shared();

    // The screen that asked for the last mail; sheet, picker and alert are shown from it.
    std::weak_ptr<ui::ViewController> presentingVC;

    // Builds the mail for `kind` (the link, when given, goes into the body) and shows the
    // sheet, opens the mail application, asks which one, or says none is there; returns at
    // once. Finding the mail applications takes a moment off the main thread.
    void sendFeedback(const std::shared_ptr<ui::ViewController>& presenter, FeedbackKind kind,
                      const std::string& link = {});
    void presentMailComposer(const std::string& subject, const std::string& body, const std::string& recipient);
    void sendWithMailApps(const std::string& subject, const std::string& body, const std::string& recipient);
    void showMailAppPicker(const std::vector<MailApp>& apps);
    void showMailUnavailableAlert();

    void mailComposeControllerDidFinish(MailComposeVC& controller, MailComposeResult result) override;

    static std::string feedbackSubject(FeedbackKind kind);
    // The device details of one mail, keyed by "systemVersion", "modelName", "appVersion",
    // "deviceUniqueID", "language" and "inputText" (the link) or "clipboardText".
    static std::map<std::string, std::string> collectDeviceInfo(const std::string& link);
    static std::string composeFeedbackBody(const std::map<std::string, std::string>& details);
    // The compose links of the mail applications we know, in order, from encoded texts.
    static std::vector<MailApp> mailAppCandidates(const std::string& to, const std::string& subject,
                                                  const std::string& body);
    // The candidates whose scheme has a handler, in order. Blocks for the desktop's answers
    // (asked all at once): call it off the main thread. `stop` ends the questions at once,
    // each answered no.
    static std::vector<MailApp> availableMailApps(const std::vector<MailApp>& candidates,
                                                  const std::stop_token& stop = {});
    // Percent-encodes a text for a value in a query, "&", "=", "+" and "#" included.
    static std::string encodedForQuery(const std::string& text);

private:
    EmailHelper() = default;
    void openMailApp(const std::string& url);
    void presentMailApps(const std::vector<MailApp>& apps);
};
