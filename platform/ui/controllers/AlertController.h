#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controllers/ViewController.h"

namespace ui {

class Button;
class Label;
class ScrollView;
class TextField;

// One button of an alert: a title, a style and what runs after the alert has closed.
class AlertAction {
public:
    enum class Style { normal, cancel, destructive };
    using Handler = std::function<void(AlertAction&)>;

    static std::shared_ptr<AlertAction> make(std::string title, Style style, Handler handler = {});
    AlertAction(std::string title, Style style, Handler handler);

    const std::string& title() const { return title_; }
    Style style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

private:
    friend class AlertController;
    std::string title_;
    Style style_;
    Handler handler_;
    bool enabled_ = true;
};

// A mobile alert or action sheet, presented over the screen. An alert is 270 points wide;
// two actions sit side by side when their titles fit (cancel on the left), more are stacked
// with cancel last. An action sheet sits at the bottom with cancel in its own block; on a
// large window with a source view it floats at the source instead, without its cancel
// button (a tap beside it cancels). An alert too tall for the window scrolls its title and
// message, keeping its fields and buttons in view. An action closes the alert, then runs its
// handler.
// Escape runs the cancel action (or the only action); Return the preferred action, else the
// only action, else the one action beside cancel. An alert may name other actions for the two
// keys (returnKeyAction, escapeKeyAction).
class AlertController : public ViewController {
public:
    enum class Style { alert, actionSheet };
    static constexpr double kAlertWidth = 270;
    static constexpr double kSheetPopoverWidth = 304;
    // A window at least this wide shows an anchored action sheet as a popover.
    static constexpr double kPopoverMinWindowWidth = 700;
    static constexpr double kAppearSeconds = 0.25;
    static constexpr double kDisappearSeconds = 0.2;

    static std::shared_ptr<AlertController> make(std::optional<std::string> title, std::optional<std::string> message,
                                                 Style style);
    AlertController(std::optional<std::string> title, std::optional<std::string> message, Style style);
    ~AlertController() override;

    const std::optional<std::string>& alertTitle() const { return title_; }
    const std::optional<std::string>& message() const { return message_; }
    Style preferredStyle() const { return style_; }

    // Adds an action in order; a second cancel action is refused with a console line.
    void addAction(std::shared_ptr<AlertAction> action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    std::vector<std::string> actionTitles() const;
    std::shared_ptr<AlertAction> preferredAction;
    // What Return and Escape run instead of the rules above, for alerts whose actions are all of
    // the default style: a preferred action is drawn bold and a cancel one moves, these change
    // nothing on screen. Unset, the rules apply.
    std::shared_ptr<AlertAction> returnKeyAction;
    std::shared_ptr<AlertAction> escapeKeyAction;

    // Adds a text field (alerts only), configured by `configure` before it is shown.
    void addTextField(const std::function<void(TextField&)>& configure = {});
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return fields_; }

    // Anchors an action sheet to a rectangle of a view (in that view's coordinates).
    void setPopoverSource(const std::shared_ptr<View>& view, Rect rect);
    // Whether the sheet shows as a popover in the current window.
    bool isPopover() const;

    // Closes the alert, then runs the action's handler, as a tap on its button does.
    void performAction(const std::shared_ptr<AlertAction>& action);
    // The buttons in the order they are shown (top to bottom, left to right).
    std::vector<std::shared_ptr<Button>> actionButtons() const;
    // Whether the two actions are side by side.
    bool actionsSideBySide() const;
    // The card that holds title, message, fields and buttons.
    std::shared_ptr<View> card() const { return card_; }

    bool handleKey(const KeyPress& key) override;
    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    friend class AlertView;
    void layout(Size size);
    void layoutAlert(Size size);
    void layoutSheet(Size size);
    void hairline(View& parent, Rect frame);
    void backdropTapped();
    std::shared_ptr<AlertAction> cancelAction() const;
    std::shared_ptr<AlertAction> defaultAction() const;
    // Cancel leads a row of two and ends a stack.
    std::vector<std::shared_ptr<AlertAction>> shownOrder(bool sideBySide) const;
    void animatePresentation(bool presenting, bool animated, std::function<void()> done) override;

    std::optional<std::string> title_, message_;
    Style style_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::vector<std::shared_ptr<TextField>> fields_;
    std::weak_ptr<View> sourceView_;
    Rect sourceRect_;
    bool hasSource_ = false;
    bool closing_ = false;

    std::shared_ptr<View> card_, cancelCard_;
    // Holds an alert's title and message.
    std::shared_ptr<ScrollView> textScroll_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
    std::vector<std::pair<std::shared_ptr<AlertAction>, std::shared_ptr<Button>>> buttons_;
    std::vector<std::shared_ptr<View>> separators_;
    std::size_t usedSeparators_ = 0;
    bool sideBySide_ = false;
};

}  // namespace ui
