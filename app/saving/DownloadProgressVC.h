#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backend/Records.h"
#include "app/saving/DownloadResult.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"

// The modal card that runs one save job on SaveManager and reports its outcome: "Success!"
// with an OK button, or a partial or total failure that closes by itself after 1.0 s. It has
// no cancel control. One card runs one job; every save makes a new card. Main thread only.
class DownloadProgressVC : public ui::ViewController {
public:
    // The user-defaults key counting the jobs that saved at least one item.
    static constexpr const char* kDownloadCountKey = "dCount";
    // How long a failed card stays on screen before it closes.
    static constexpr double kFailureCloseSeconds = 1.0;

    // Creates the card's four views; the callbacks start absent.
    DownloadProgressVC();

    // Told, as soon as the job ends and before the card changes, whether every item saved.
    std::function<void(bool allSucceeded)> onDownloadComplete;
    // Told once a fully successful card has been closed with OK and has left the screen.
    std::function<void()> onPressedOkButton;
    // Told, after a failed card has left the screen, the per-item message and whether
    // photo-library access was denied for some item.
    std::function<void(const std::string& message, bool permissionDenied)> onCompleteWithError;

    void viewDidLoad() override;
    // Once the OK button is shown, Return and Escape press it, as a desktop message box's
    // single button takes both; before that the card takes no key.
    bool handleKey(const ui::KeyPress& key) override;
    // Installs the card's listeners on SaveManager (holding the card weakly) and starts the job.
    void startSaving(std::vector<Media> medias);
    // Shows the outcome of the job; the listener of SaveManager's completion.
    void finishSaving(bool allSucceeded, std::vector<DownloadResult> results);

private:
    void setupUI();
    // Builds the OK button and springs it in.
    void showOkButton();
    // Dismisses the card, then tells onPressedOkButton.
    void okButtonTapped();
    // Adds one to "dCount" in the standard user defaults.
    static void countSavedJob();
    std::weak_ptr<DownloadProgressVC> weakSelf();

    const std::shared_ptr<ui::View> containerView;
    const std::shared_ptr<ui::ActivityIndicator> activityIndicator;
    const std::shared_ptr<ui::ImageView> successImageView;
    const std::shared_ptr<ui::Label> statusLabel;
    bool okButtonShown = false;
};
