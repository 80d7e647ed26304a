/*
 * Shows a full-screen settings page with a Done button and three rows that set the app's photo
 * access. loadView() builds the page with fixed frames for a 390 by 844 view and leaves other
 * widths to the autoresizing masks. The page keeps no copy of the choice: a tap writes it to the
 * shared photo library through choose(), and showChoice() reads it back and marks the matching
 * row, as it also does whenever the page is about to appear.
 */
#include "platform/ui/controllers/AppSettingsViewController.h"

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"

namespace ui {
namespace {
using Status = media::PhotoAuthorizationStatus;
constexpr double kRowHeight = 44;
constexpr double kMargin = 16;
}  // namespace

AppSettingsViewController::AppSettingsViewController() {
    modalPresentationStyle = ModalPresentationStyle::overFullScreen;
    title = "Keepsake";
}

bool AppSettingsViewController::handleKey(const KeyPress& key) {
    if (key.key != KeyPress::Key::escape) return false;
    dismissViewController(true);
    return true;
}

void AppSettingsViewController::loadView() {
    auto root = std::make_shared<View>(Rect{0, 0, 390, 844});
    root->setAccessibilityIdentifier("appSettings");
    root->setBackgroundColor(Color::dynamic(Color::rgb(0xF2F2F7), Color::black()));

    auto done = std::make_shared<Button>(Button::Type::system);
    done->setTitle("Done");
    done->setTitleFont(Font::system(17, Font::semibold));
    // x = 310 and a width of 70 leave 10 points at the right, and the flexible left margin keeps
    // that gap as the view widens.
    done->setFrame({390 - 80, 47, 70, kRowHeight});
    done->setAutoresizingMask(kFlexibleLeftMargin);
    std::weak_ptr<AppSettingsViewController> weak = std::static_pointer_cast<AppSettingsViewController>(shared_from_this());
    done->addAction(ControlEvent::touchUpInside, [weak] {
        if (auto self = weak.lock()) self->dismissViewController(true);
    });
    root->addSubview(done);

    auto heading = std::make_shared<Label>(title);
    heading->setFont(Font::system(34, Font::bold));
    heading->setFrame({kMargin, 47 + kRowHeight, 390 - 2 * kMargin, 41});
    root->addSubview(heading);

    auto section = std::make_shared<Label>("ALLOW PHOTOS ACCESS");
    section->setFont(Font::system(13));
    section->setTextColor(Color::secondaryLabel());
    section->setFrame({2 * kMargin, 160, 390 - 4 * kMargin, 18});
    root->addSubview(section);

    // The height allows for exactly three rows of 44, 132 in all, so it has to change along with
    // the table below.
    auto group = std::make_shared<View>(Rect{kMargin, 184, 390 - 2 * kMargin, 3 * kRowHeight});
    group->setBackgroundColor(Color::dynamic(Color::white(), Color::rgb(0x1C1C1E)));
    group->setCornerRadius(10);
    group->setAutoresizingMask(kFlexibleWidth);
    root->addSubview(group);
    const std::pair<Status, const char*> rows[] = {
        {Status::notDetermined, "Ask Next Time"}, {Status::denied, "None"}, {Status::authorized, "Add Photos Only"}};
    double y = 0;
    for (const auto& [status, text] : rows) {
        auto row = std::make_shared<Button>(Button::Type::custom);
        row->setTitle(std::string(text));
        row->setTitleColor(Color::label());
        row->setTitleFont(Font::system(17));
        row->setFrame({0, y, group->bounds().width, kRowHeight});
        row->setAutoresizingMask(kFlexibleWidth);
        row->setAccessibilityIdentifier(std::string("photoAccess:") + text);
        // A plain copy, because a lambda cannot capture a structured binding before C++20.
        const Status chosen = status;
        row->addAction(ControlEvent::touchUpInside, [weak, chosen] {
            if (auto self = weak.lock()) self->choose(chosen);
        });
        group->addSubview(row);
        options_.emplace_back(status, row);
        y += kRowHeight;
    }
    setView(root);
}

void AppSettingsViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    showChoice();
}

void AppSettingsViewController::choose(Status status) {
    media::PhotoLibrary::shared().setAuthorizationStatus(status);
    // Reads the status back instead of marking the tapped row, so the page shows what the library
    // now reports.
    showChoice();
}

void AppSettingsViewController::showChoice() {
    const Status current = media::PhotoLibrary::shared().authorizationStatus();
    for (auto& [status, button] : options_) {
        // Limited access has no row of its own and marks the authorized one. With a current status
        // of denied, only the None row is on.
        const bool on = status == current || (status == Status::authorized && current == Status::limited);
        button->setSelected(on);
        button->setTitleColor(on ? Color::systemBlue() : Color::label());
    }
}

}  // namespace ui
