#pragma once

#include <memory>
#include <vector>

#include "platform/media/PhotoLibrary.h"
#include "platform/ui/controllers/ViewController.h"

namespace ui {

class Button;

// The platform's settings sheet for Keepsake, opened by "app-settings:": photo-library access
// ("Ask Next Time", "None", "Add Photos Only"), recorded in the photo library at once, and Done.
class AppSettingsViewController : public ViewController {
public:
    AppSettingsViewController();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    // Escape closes the sheet as Done does.
    bool handleKey(const KeyPress& key) override;

private:
    void choose(media::PhotoAuthorizationStatus status);
    void showChoice();
    std::vector<std::pair<media::PhotoAuthorizationStatus, std::shared_ptr<Button>>> options_;
};

}  // namespace ui
