/*
 * Runs the launch sequence: viewDidLoad asks for the remote configuration, and handleConfigResult
 * either stores it in Globals and queues finishLaunch or presents an alert whose Try Again action
 * enters the same request again. finishLaunch starts the ad SDK and then swaps the window's root
 * controller. The callbacks take shared pointers to this controller, so a shared_ptr must own it
 * before viewDidLoad runs.
 */
#include "app/screens/SplashVC.h"

#include "app/backend/Globals.h"
#include "app/backend/Reachability.h"
#include "app/screens/AppDelegate.h"
#include "app/screens/EmailHelper.h"
#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Settings.h"
#include "platform/core/Url.h"
#include "platform/core/Uuid.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/MediationSdk.h"
#include "platform/ui/controllers/AlertController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/storyboard/ClassRegistry.h"
#include "platform/ui/storyboard/Storyboard.h"

namespace {

// Text for the console lines. The bool case is split off because std::to_string would print true
// as "1"; any other T has to be a type std::to_string accepts.
template <class T>
std::string describe(const std::optional<T>& value) {
    if (!value) return "absent";
    if constexpr (std::is_same_v<T, bool>) {
        return *value ? "true" : "false";
    } else {
        return std::to_string(*value);
    }
}

// A setting that forms a valid URL, else none.
std::optional<std::string> urlSetting(std::string_view key) {
    // The parse serves as a test alone: the caller gets the text as stored, not a normalised form.
    // A missing setting and a malformed one look the same to it.
    auto text = core::Settings::shared().text(key);
    if (!text || !core::Url::parse(*text)) return std::nullopt;
    return text;
}

}  // namespace

void SplashVC::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    requestConfig();
}

void SplashVC::requestConfig() {
    auto self = std::static_pointer_cast<SplashVC>(shared_from_this());
    NetworkManager::shared().getStatus(
        [self](NetworkManager::Result<AppConfig> result) { self->handleConfigResult(std::move(result)); });
}

void SplashVC::handleConfigResult(NetworkManager::Result<AppConfig> result) {
    if (!result) {
        core::Console::print("Error: " + result.error().description());
        showConfigErrorAlert();
        return;
    }
    core::Console::print("Success: " + describe(result->isR));
    core::Console::print(describe(result->maxLimit));
    // Moves the configuration out of the result, so the console lines that read its fields have to
    // come before this one.
    Globals::shared().conf = std::move(*result);
    // After this completion has returned, so the new configuration is in place first.
    core::MainQueue::async([self = std::static_pointer_cast<SplashVC>(shared_from_this())] { self->finishLaunch(); });
}

void SplashVC::showConfigErrorAlert() {
    const bool connected = Reachability::isConnectedToNetwork();
    auto alert = connected ? ui::AlertController::make("Connection Error", "The server cannot be reached.",
                                                       ui::AlertController::Style::alert)
                           : ui::AlertController::make("Server Error", "Please check your internet connection.",
                                                       ui::AlertController::Style::alert);
    // Both actions capture this pointer, so the controller lives at least as long as an action
    // that may still call it.
    auto self = std::static_pointer_cast<SplashVC>(shared_from_this());
    auto tryAgain = ui::AlertAction::make("Try Again", ui::AlertAction::Style::normal,
                                          [self](ui::AlertAction&) { self->retryConfigRequest(); });
    alert->addAction(tryAgain);
    // Return retries. Neither action merely closes the alert, so Escape is given none (the
    // one-button alert still closes with it, as every one-button alert does).
    alert->returnKeyAction = tryAgain;
    if (connected) {
        alert->addAction(ui::AlertAction::make("Send Mail", ui::AlertAction::Style::normal,
                                               [self](ui::AlertAction&) { self->mailLaunchFeedback(); }));
    }
    presentViewController(alert, true);
}

void SplashVC::retryConfigRequest() { requestConfig(); }

void SplashVC::mailLaunchFeedback() {
    EmailHelper::shared().sendFeedback(shared_from_this(), FeedbackKind::launch, "");
}

void SplashVC::finishLaunch() {
    // Comes before the checks below, so the SDK is started even when the tab UI cannot be built.
    startAdSDK();
    auto board = storyboard();
    auto tabs = board ? board->instantiateViewController("BaseTab") : nullptr;
    auto window = AppDelegate::shared().window;
    // Without a storyboard, a "BaseTab" controller or a window, the splash screen simply stays
    // where it is.
    if (!tabs || !window) return;
    window->setRootViewController(std::move(tabs));
}

void SplashVC::startAdSDK() {
    auto& sdk = services::MediationSdk::shared();
    services::MediationSdk::InitializationConfiguration configuration;
    configuration.sdkKey = core::Settings::shared().text("mediationSdkKey", "");
    configuration.mediationProvider = services::MediationSdk::kOwnMediationProvider;

    // Without a vendor identifier every start gets a fresh one.
    sdk.settings.userIdentifier = services::DeviceInfo::vendorIdentifier().value_or(core::makeUuid());
    // Taken by reference so that the assignments reach the shared SDK's own settings; a copy would
    // lose them. They are made before initialize, so the flow is configured by the time the SDK
    // starts.
    auto& flow = sdk.settings.termsAndPrivacyPolicyFlowSettings;
    flow.enabled = true;
    flow.termsOfServiceURL = urlSetting("termsOfServiceURL");
    flow.privacyPolicyURL = urlSetting("privacyPolicyURL");
    flow.showTermsAndPrivacyPolicyAlertInGDPR = true;

    // The completion is empty because nothing here waits for the SDK: finishLaunch goes on to the
    // tabs as soon as this call returns.
    sdk.initialize(std::move(configuration), [] {});
}

void SplashVC::registerClass() { ui::ClassRegistry::shared().controller<SplashVC>("SplashVC"); }
