#pragma once

#include "app/backend/NetworkManager.h"
#include "app/backend/Records.h"
#include "platform/ui/controllers/ViewController.h"

// The first screen: fetches the remote configuration and shows nothing else until it has
// one; then starts the mediation SDK and hands the window over to the tab UI "BaseTab". A
// failed request shows an alert that offers to try again and, with a usable network, to mail.
class SplashVC : public ui::ViewController {
public:
    // Starts the configuration request; the completion keeps the screen alive.
    void viewDidLoad() override;

    // The completion of the configuration request, on the main queue.
    void handleConfigResult(NetworkManager::Result<AppConfig> result);
    // Presents the error alert that the network test chooses.
    void showConfigErrorAlert();
    // "Try Again": the same request with the same completion.
    void retryConfigRequest();
    // "Send Mail": the launch feedback mail; no request follows.
    void mailLaunchFeedback();
    // Starts the mediation SDK and makes "BaseTab" the window's root, without animation.
    void finishLaunch();
    // Configures and initialises the mediation SDK; returns at once.
    void startAdSDK();

    // Makes "SplashVC" known to storyboards.
    static void registerClass();

private:
    void requestConfig();
};
