/*
 * Builds the card, hands the items to SaveManager and turns the run's completion into one of two
 * endings. While the run goes on, status texts go straight into the label; finishSaving then takes
 * the card over. Full success leads from the spinner to a check mark, then the OK button, then the
 * dismissal. A failure swaps the label text, waits, dismisses the card and passes on a message
 * built from the results. The listeners and the timer hold the card weakly, because they sit in
 * objects that do not belong to it.
 */
#include "app/saving/DownloadProgressVC.h"

#include "app/saving/SaveManager.h"
#include "platform/core/MainQueue.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/view/Animation.h"
#include "platform/ui/view/Constraint.h"

namespace {

// What the presenter is told about a failed job: the count line (partial success only) and
// one line per failed item, and whether access to the photo library was the reason of one.
struct FailureReport {
    // Zero means that nothing was saved: finishSaving then leaves out the count line and does not
    // count the job.
    std::size_t successCount = 0;
    std::string failureLines;
    bool permissionDenied = false;
};

// Items are numbered by their place in the whole list, starting at 1, so successes use up numbers
// too. With three results of which only the second failed, this gives successCount 2 and one line
// starting with "Media 2: ".
FailureReport reportFailures(const std::vector<DownloadResult>& results) {
    FailureReport report;
    for (std::size_t position = 0; position < results.size(); ++position) {
        const DownloadResult& result = results[position];
        if (result.success) {
            ++report.successCount;
            continue;
        }
        if (result.error && result.error->kind() == DownloadError::Kind::permissionDenied) report.permissionDenied = true;
        // The fallback covers a failed result that was built without an error.
        const std::string reason = result.error ? result.error->errorDescription() : "Unknown error";
        report.failureLines += "Media " + std::to_string(position + 1) + ": " + reason + "\n";
    }
    return report;
}

}  // namespace

// Only creates and styles the views; setupUI joins them later. No shared pointer owns the card yet
// at this point, so weakSelf() must not be called from here.
DownloadProgressVC::DownloadProgressVC()
    : containerView(ui::constrainedView<ui::View>()),
      activityIndicator(ui::constrainedView<ui::ActivityIndicator>(ui::ActivityIndicator::Style::large)),
      successImageView(ui::constrainedView<ui::ImageView>()),
      statusLabel(ui::constrainedView<ui::Label>()) {
    containerView->setAccessibilityIdentifier("containerView");
    containerView->setBackgroundColor(ui::Color::systemBackground());
    containerView->setCornerRadius(20);
    containerView->setShadowColor(ui::Color::black());
    containerView->setShadowOpacity(0.3f);
    containerView->setShadowOffset({0, 10});
    containerView->setShadowRadius(20);

    activityIndicator->setAccessibilityIdentifier("activityIndicator");
    activityIndicator->setColor(ui::Color::systemBlue());
    // A stopped spinner stays on a failed card.
    activityIndicator->setHidesWhenStopped(false);

    successImageView->setAccessibilityIdentifier("successImageView");
    successImageView->setContentMode(ui::ContentMode::scaleAspectFit);
    successImageView->setTintColor(ui::Color::systemGreen());
    // Shares the upper part of the card with the spinner, so it stays hidden until finishSaving
    // hides the spinner.
    successImageView->setHidden(true);
    successImageView->setImage(ui::Image::systemNamed("checkmark.circle.fill", 60, ui::Font::regular));

    statusLabel->setAccessibilityIdentifier("statusLabel");
    statusLabel->setFont(ui::Font::system(17, ui::Font::semibold));
    statusLabel->setTextAlignment(ui::TextAlignment::center);
    statusLabel->setTextColor(ui::Color::label());
    statusLabel->setNumberOfLines(0);
    // The same text that SaveManager sends first for a single item, so the label does not change
    // when that status arrives.
    statusLabel->setText("Downloading...\n\n0%");
}

// Works only once a shared pointer owns the card, since shared_from_this needs an owner.
std::weak_ptr<DownloadProgressVC> DownloadProgressVC::weakSelf() {
    return std::static_pointer_cast<DownloadProgressVC>(shared_from_this());
}

void DownloadProgressVC::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setupUI();
    view()->setBackgroundColor(ui::Color::black().withAlphaComponent(0.5));
    activityIndicator->startAnimating();
}

// The flag is set only in showOkButton, which follows a full success, so a failed card never takes
// a key. Returning false leaves the key unhandled.
bool DownloadProgressVC::handleKey(const ui::KeyPress& key) {
    if (!okButtonShown || (key.key != ui::KeyPress::Key::returnKey && key.key != ui::KeyPress::Key::escape)) return false;
    okButtonTapped();
    return true;
}

// The label hangs from the spinner's bottom edge, not from the check mark, so its place depends on
// the spinner even on a successful card. Moving the spinner moves the text as well.
void DownloadProgressVC::setupUI() {
    auto root = view();
    root->addSubview(containerView);
    containerView->addSubview(activityIndicator);
    containerView->addSubview(successImageView);
    containerView->addSubview(statusLabel);
    // No bottom or height for the label: it grows downward with its text.
    ui::Constraint::activate({
        containerView->centerXAnchor().equalTo(root->centerXAnchor()),
        containerView->centerYAnchor().equalTo(root->centerYAnchor()),
        containerView->widthAnchor().equalTo(250),
        containerView->heightAnchor().equalTo(220),
        activityIndicator->centerXAnchor().equalTo(containerView->centerXAnchor()),
        activityIndicator->topAnchor().equalTo(containerView->topAnchor(), 40),
        successImageView->centerXAnchor().equalTo(containerView->centerXAnchor()),
        successImageView->topAnchor().equalTo(containerView->topAnchor(), 30),
        successImageView->widthAnchor().equalTo(60),
        successImageView->heightAnchor().equalTo(60),
        statusLabel->topAnchor().equalTo(activityIndicator->bottomAnchor(), 30),
        statusLabel->leadingAnchor().equalTo(containerView->leadingAnchor(), 20),
        statusLabel->trailingAnchor().equalTo(containerView->trailingAnchor(), -20),
    });
}

// SaveManager has one slot for each listener, so this replaces those of an earlier card. Both are
// set before the run starts.
void DownloadProgressVC::startSaving(std::vector<Media> medias) {
    auto& manager = SaveManager::shared();
    // The shared pipeline outlives every card: its listeners must never keep a closed card alive.
    manager.onStatusUpdate = [weak = weakSelf()](const std::string& text) {
        if (auto self = weak.lock()) self->statusLabel->setText(text);
    };
    manager.onComplete = [weak = weakSelf()](bool allSucceeded, std::vector<DownloadResult> results) {
        if (auto self = weak.lock()) self->finishSaving(allSucceeded, std::move(results));
    };
    manager.saveMedias(std::move(medias));
}

// The flag alone chooses the ending; the results are read only when it is false.
void DownloadProgressVC::finishSaving(bool allSucceeded, std::vector<DownloadResult> results) {
    if (onDownloadComplete) onDownloadComplete(allSucceeded);
    activityIndicator->stopAnimating();

    if (allSucceeded) {
        activityIndicator->setHidden(true);
        successImageView->setHidden(false);
        statusLabel->setText("Success!");
        // The starting state of the spring below: transparent and half size. It has to be set
        // before the animation, which brings the image to full opacity and size.
        successImageView->setAlpha(0);
        successImageView->setTransform(ui::AffineTransform::scale(0.5, 0.5));
        countSavedJob();
        // The OK button is built only when this animation has ended, so until then neither the
        // button nor a key can close the card.
        ui::animateWithSpring(
            0.5, 0, 0.6, 0.5,
            [this] {
                successImageView->setAlpha(1);
                successImageView->setTransform(ui::AffineTransform::identity());
            },
            [weak = weakSelf()](bool) {
                if (auto self = weak.lock()) self->showOkButton();
            });
        return;
    }

    const FailureReport report = reportFailures(results);
    std::string message = report.failureLines;
    // With three items of which the second lost its connection, the message is "2 / 3 saved
    // successfully", an empty line, then "Media 2: Network error: " and the detail. With no
    // success it is the failure lines alone.
    if (report.successCount > 0) {
        message = std::to_string(report.successCount) + " / " + std::to_string(results.size()) +
                  " saved successfully\n\n" + report.failureLines;
        statusLabel->setText("⚠️ Partial success");
        // A partly successful job counts once, however many items it saved; a total failure does
        // not count.
        countSavedJob();
    } else {
        statusLabel->setText("❌ Download failed");
    }
    // The message and the flag are copied into the block, as the local report is gone when it
    // runs. If the card no longer exists by then, nothing is dismissed or reported.
    core::MainQueue::after(kFailureCloseSeconds, [weak = weakSelf(), message, denied = report.permissionDenied] {
        auto self = weak.lock();
        if (!self) return;
        self->dismissViewController(true, [weak, message, denied] {
            auto card = weak.lock();
            if (card && card->onCompleteWithError) card->onCompleteWithError(message, denied);
        });
    });
}

// Runs after the success animation. The button is pinned to the card's bottom, below the label,
// and is 170 wide: the card's 250 less 40 on each side.
void DownloadProgressVC::showOkButton() {
    auto okButton = ui::constrainedView<ui::Button>(ui::Button::Type::system);
    okButton->setAccessibilityIdentifier("okButton");
    okButton->setTitle("OK", ui::ControlState::normal);
    okButton->setTitleFont(ui::Font::system(17, ui::Font::semibold));
    okButton->setBackgroundColor(ui::Color::systemBlue());
    okButton->setTitleColor(ui::Color::white(), ui::ControlState::normal);
    okButton->setCornerRadius(12);
    // The card owns the button, so the button's action must not own the card.
    okButton->addAction(ui::ControlEvent::touchUpInside, [weak = weakSelf()] {
        if (auto self = weak.lock()) self->okButtonTapped();
    });
    containerView->addSubview(okButton);
    // From here on handleKey treats Return and Escape as a press of this button.
    okButtonShown = true;
    ui::Constraint::activate({
        okButton->bottomAnchor().equalTo(containerView->bottomAnchor(), -20),
        okButton->leadingAnchor().equalTo(containerView->leadingAnchor(), 40),
        okButton->trailingAnchor().equalTo(containerView->trailingAnchor(), -40),
        okButton->heightAnchor().equalTo(50),
    });
    okButton->setAlpha(0);
    okButton->setTransform(ui::AffineTransform::scale(0.8, 0.8));
    // The block captures the local button by reference, so it must run before this function
    // returns; anything that outlives the call needs its own copy of the pointer.
    ui::animateWithSpring(0.3, 0, 0.7, 0.5, [&] {
        okButton->setAlpha(1);
        okButton->setTransform(ui::AffineTransform::identity());
    });
}

// The common end for a click on the button and for the keys accepted by handleKey.
void DownloadProgressVC::okButtonTapped() {
    // The dismissal keeps the card alive, so the presenter always hears of the OK.
    dismissViewController(true, [self = std::static_pointer_cast<DownloadProgressVC>(shared_from_this())] {
        if (self->onPressedOkButton) self->onPressedOkButton();
    });
}

void DownloadProgressVC::countSavedJob() {
    // One transaction, so that a job counted meanwhile by another copy of the app is kept.
    auto& defaults = core::UserDefaults::standard();
    // The read belongs inside the transaction with the write: two copies that both read 4
    // beforehand would both store 5, and one job would be lost.
    defaults.transaction(
        [&] { return defaults.setInteger(kDownloadCountKey, defaults.integerForKey(kDownloadCountKey) + 1); });
}
