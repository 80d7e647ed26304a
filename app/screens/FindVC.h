#pragma once

#include <memory>
#include <optional>

#include "app/backend/Records.h"
#include "app/screens/BannerVC.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"

// The main search screen: the user pastes or types a post's link and finds it. A text that
// holds a configured keyword gets that promotion instead of a lookup. When its view loads it
// runs the launch prompts once: the move-app promotion when the configuration asks for it,
// else the update check.
class FindVC : public BannerVC, public ui::TextFieldDelegate {
public:
    std::weak_ptr<ui::TextField> textField;
    // Shows only while the field holds text.
    std::weak_ptr<ui::Button> clearButton;
    // Shows only while the field is empty.
    std::weak_ptr<ui::Button> pasteButton;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Queues the move-app promotion, or else the update check, on the main queue.
    void showLaunchPrompts();
    // The promotion over the tab bar controller, unless the user asked not to see it again.
    void showMovePrompt();
    // The "Update Available" alert when the configuration names another version.
    void checkForUpdate();
    void dismissKeyboard();
    // Return finds the post.
    bool textFieldShouldReturn(ui::TextField& field) override;
    void updateInputButtons();
    void textFieldDidEditing();

    void findButtonAction();
    void pasteButtonAction();
    void clearButtonAction();
    void mailButtonAction();

    // The keyword promotion for the field's text, else a lookup under the loading overlay.
    void findPost();
    void showPromotionAlert(const AppPromote& promotion);

    // Makes "FindVC", its outlets and actions known to storyboards.
    static void registerClass();

private:
    // The last entry of the configuration's list whose keyword occurs in the text.
    static std::optional<AppPromote> matchingPromotion(const std::string& text);
    static void openPromotedApp(const AppPromote& promotion);
    static void openAppStorePage();
    std::shared_ptr<FindVC> self();
};
