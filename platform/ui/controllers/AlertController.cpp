/*
 * Builds a modal alert or action sheet, lays its cards out by hand and turns taps and keys into
 * one closing action. Actions and fields are collected first; loadView() then makes one button per
 * action, so they have to be added before the view loads. From then on the backdrop view calls
 * layout() with its size on each layout pass, which sorts the buttons, places everything and
 * reuses the separator lines. Buttons, fields and keys meet in performAction(), as does a backdrop
 * tap when a sheet has a cancel action; it closes the alert once and runs the handler afterwards.
 */
#include "platform/ui/controllers/AlertController.h"

#include <algorithm>

#include "platform/core/Console.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/graphics/TextLayout.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/view/Animation.h"

namespace ui {
namespace {
constexpr double kPadding = 16;
constexpr double kAlertButtonHeight = 44;
constexpr double kAlertCornerRadius = 14;
constexpr double kFieldHeight = 26;
constexpr double kSheetMargin = 8;
constexpr double kSheetButtonHeight = 57;
constexpr double kPopoverButtonHeight = 50;
constexpr double kSheetCornerRadius = 13;
constexpr double kHairline = 0.5;
constexpr double kAppearScale = 1.1;
// Between a tall alert and the window's safe edges.
constexpr double kAlertEdgeMargin = 20;
// Of a text that scrolls, at least this much shows however short the window.
constexpr double kMinimumTextHeight = 44;

// Opaque, so that nothing beneath can be read through the card (our renderer blurs nothing).
Color cardColor() { return Color::dynamic(Color::rgb(0xF2F2F7), Color::rgb(0x2C2C2E)); }
Color sheetCancelColor() { return Color::dynamic(Color::white(), Color::rgb(0x3A3A3C)); }
Color separatorColor() { return Color::dynamic(Color::rgb(0x3C3C43, 0.29), Color::rgb(0x545458, 0.6)); }
Color dimColor() { return Color::black().withAlphaComponent(0.2); }
}  // namespace

// The backdrop that fills the window and lays the alert out in it.
class AlertView : public View {
public:
    // The controller holds this view, so the way back is weak; a strong pointer would keep both
    // alive for good.
    explicit AlertView(std::weak_ptr<AlertController> owner) : owner(std::move(owner)) {}
    void layoutSubviews() override {
        if (auto o = owner.lock()) o->layout(bounds().size());
    }
    void touchesBegan(const Touch& touch) override { began = outsideCards(touch); }
    void touchesMoved(const Touch&) override {}
    void touchesEnded(const Touch& touch) override {
        // Only a touch that both starts and ends off the cards counts, so a finger that slides off
        // a button does not cancel the sheet.
        if (!began || !outsideCards(touch)) return;
        began = false;
        if (auto o = owner.lock()) o->backdropTapped();
    }

private:
    bool outsideCards(const Touch& touch) {
        auto o = owner.lock();
        if (!o) return false;
        // Card frames are in this view's coordinates, hence the conversion from the window's. A
        // hidden cancel card, as in a popover, does not block the tap.
        const Point p = convertPointFrom(touch.locationInWindow, nullptr);
        for (const auto& card : {o->card_, o->cancelCard_}) {
            if (card && !card->isHidden() && card->frame().contains(p)) return false;
        }
        return true;
    }
    std::weak_ptr<AlertController> owner;
    bool began = false;
};

std::shared_ptr<AlertAction> AlertAction::make(std::string title, Style style, Handler handler) {
    return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
}

AlertAction::AlertAction(std::string title, Style style, Handler handler)
    : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

std::shared_ptr<AlertController> AlertController::make(std::optional<std::string> title,
                                                       std::optional<std::string> message, Style style) {
    return ViewController::make<AlertController>(std::move(title), std::move(message), style);
}

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message, Style style)
    : title_(std::move(title)), message_(std::move(message)), style_(style) {
    modalPresentationStyle = ModalPresentationStyle::overFullScreen;
    modalTransitionStyle = ModalTransitionStyle::crossDissolve;
}

AlertController::~AlertController() = default;

void AlertController::addAction(std::shared_ptr<AlertAction> action) {
    if (!action) return;
    if (action->style() == AlertAction::Style::cancel && cancelAction()) {
        core::Console::print("⚠️ An alert can have only one cancel action; \"" + action->title() + "\" was not added");
        return;
    }
    actions_.push_back(std::move(action));
}

std::vector<std::string> AlertController::actionTitles() const {
    std::vector<std::string> titles;
    for (const auto& a : actions_) titles.push_back(a->title());
    return titles;
}

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
    if (style_ != Style::alert) return;
    auto field = std::make_shared<TextField>();
    field->setFont(Font::system(13));
    field->setBorderStyle(TextField::BorderStyle::roundedRect);
    if (configure) configure(*field);
    fields_.push_back(std::move(field));
}

void AlertController::setPopoverSource(const std::shared_ptr<View>& view, Rect rect) {
    // Held weakly: once the source view is gone, isPopover() turns false and the sheet goes back
    // to the bottom of the window.
    sourceView_ = view;
    sourceRect_ = rect;
    hasSource_ = view != nullptr;
}

bool AlertController::isPopover() const {
    if (style_ != Style::actionSheet || !hasSource_ || sourceView_.expired()) return false;
    const auto v = viewIfLoaded();
    // Until the view has a superview the width counts as 0, so the answer is no. After that 700
    // points give a popover, 699 a bottom sheet.
    const double width = v && v->superview() ? v->superview()->bounds().width : 0;
    return width >= kPopoverMinWindowWidth;
}

std::shared_ptr<AlertAction> AlertController::cancelAction() const {
    for (const auto& a : actions_) {
        if (a->style() == AlertAction::Style::cancel) return a;
    }
    return nullptr;
}

// What Return runs, in the alert or in one of its fields.
std::shared_ptr<AlertAction> AlertController::defaultAction() const {
    if (returnKeyAction) return returnKeyAction;
    if (preferredAction) return preferredAction;
    // A lone action counts even when it is a cancel one, which the loop below would skip.
    if (actions_.size() == 1) return actions_.front();
    // Beside cancel, one action is the obvious answer; of several unmarked ones none is.
    std::shared_ptr<AlertAction> other;
    for (const auto& a : actions_) {
        if (a->style() == AlertAction::Style::cancel) continue;
        // Cancel, Delete gives Delete; Cancel, Save, Discard gives null, and Return is then left
        // unhandled.
        if (other) return nullptr;
        other = a;
    }
    return other;
}

// Only the cancel action moves; the others keep the order they were added in. OK, Cancel becomes
// Cancel, OK in a row, and Cancel, A, B becomes A, B, Cancel in a stack.
std::vector<std::shared_ptr<AlertAction>> AlertController::shownOrder(bool sideBySide) const {
    std::vector<std::shared_ptr<AlertAction>> order;
    auto cancel = cancelAction();
    if (cancel && sideBySide) order.push_back(cancel);
    for (const auto& a : actions_) {
        if (a != cancel) order.push_back(a);
    }
    if (cancel && !sideBySide) order.push_back(cancel);
    return order;
}

void AlertController::performAction(const std::shared_ptr<AlertAction>& action) {
    // closing_ stays set once an action is accepted, so a second tap or key during the 0.2 s fade
    // neither dismisses again nor runs another handler. A disabled action leaves the alert open.
    if (!action || !action->isEnabled() || closing_) return;
    closing_ = true;
    endEditing();
    // The alert is gone before the handler runs, so the handler may present the next one.
    dismissViewController(true, [action] {
        // The lambda holds the action and not the controller, so the handler can still run when
        // the alert is gone.
        if (action->handler_) action->handler_(*action);
    });
}

// An alert ignores the tap. A sheet runs its cancel action; without one a popover closes and no
// handler runs, while a bottom sheet stays.
void AlertController::backdropTapped() {
    if (style_ != Style::actionSheet) return;
    if (auto cancel = cancelAction()) {
        performAction(cancel);
    } else if (isPopover() && !closing_) {
        closing_ = true;
        dismissViewController(true);
    }
}

bool AlertController::handleKey(const KeyPress& key) {
    std::shared_ptr<AlertAction> action;
    if (key.key == KeyPress::Key::escape) {
        action = escapeKeyAction ? escapeKeyAction : cancelAction();
        // An alert with a single button closes with it, as desktop message boxes do.
        if (!action && actions_.size() == 1) action = actions_.front();
    } else if (key.key == KeyPress::Key::returnKey) {
        action = defaultAction();
    }
    // Once an action is found the key counts as handled, even if performAction() turns it down
    // because it is disabled or the alert is closing.
    if (!action) return false;
    performAction(action);
    return true;
}

// Relies on the last layout pass having sorted buttons_; before the first one the order is that of
// adding. A popover's cancel button is hidden and so left out.
std::vector<std::shared_ptr<Button>> AlertController::actionButtons() const {
    std::vector<std::shared_ptr<Button>> list;
    for (const auto& [action, button] : buttons_) {
        if (!button->isHidden()) list.push_back(button);
    }
    return list;
}

bool AlertController::actionsSideBySide() const { return sideBySide_; }

// Only builds the views; their frames come later from layout(). shared_from_this() needs the
// controller to be owned by a shared_ptr already.
void AlertController::loadView() {
    auto root = std::make_shared<AlertView>(std::static_pointer_cast<AlertController>(shared_from_this()));
    root->setAccessibilityIdentifier("alert");
    root->setBackgroundColor(dimColor());
    const bool sheet = style_ == Style::actionSheet;

    auto makeCard = [&] {
        auto card = std::make_shared<View>();
        card->setBackgroundColor(cardColor());
        card->setCornerRadius(sheet ? kSheetCornerRadius : kAlertCornerRadius);
        card->setClipsToBounds(true);
        root->addSubview(card);
        return card;
    };
    card_ = makeCard();
    card_->setAccessibilityIdentifier("alertCard");
    if (sheet && cancelAction()) {
        cancelCard_ = makeCard();
        cancelCard_->setBackgroundColor(sheetCancelColor());
    }

    const Color secondary = Color::secondaryLabel();
    // An alert's labels go into a scroll view so that long text can give way to the buttons; a
    // sheet's go straight onto the card. layoutAlert() and layoutSheet() count on this when they
    // place the labels.
    View* textParent = card_.get();
    if (!sheet && (title_ || message_)) {
        textScroll_ = std::make_shared<ScrollView>();
        textScroll_->setAccessibilityIdentifier("alertText");
        card_->addSubview(textScroll_);
        textParent = textScroll_.get();
    }
    if (title_) {
        titleLabel_ = std::make_shared<Label>(*title_);
        titleLabel_->setAccessibilityIdentifier("alertTitle");
        titleLabel_->setFont(Font::system(sheet ? 13 : 17, Font::semibold));
        if (sheet) titleLabel_->setTextColor(secondary);
        titleLabel_->setTextAlignment(TextAlignment::center);
        titleLabel_->setNumberOfLines(0);
        textParent->addSubview(titleLabel_);
    }
    if (message_) {
        messageLabel_ = std::make_shared<Label>(*message_);
        messageLabel_->setAccessibilityIdentifier("alertMessage");
        messageLabel_->setFont(Font::system(13));
        if (sheet) messageLabel_->setTextColor(secondary);
        messageLabel_->setTextAlignment(TextAlignment::center);
        messageLabel_->setNumberOfLines(0);
        textParent->addSubview(messageLabel_);
    }
    // The closures below are stored in fields and buttons the controller owns, so they hold it
    // weakly to avoid a cycle.
    std::weak_ptr<AlertController> weak = std::static_pointer_cast<AlertController>(shared_from_this());
    for (const auto& field : fields_) {
        field->addAction(ControlEvent::primaryActionTriggered, [weak] {
            // The default action is looked up on each press, so later changes to preferredAction
            // or returnKeyAction count. With none, performAction() gets null and does nothing.
            if (auto self = weak.lock()) self->performAction(self->defaultAction());
        });
        card_->addSubview(field);
    }
    for (const auto& action : actions_) {
        auto button = std::make_shared<Button>(Button::Type::custom);
        button->setTitle(action->title());
        const bool cancel = action->style() == AlertAction::Style::cancel;
        // Read once, here: preferredAction has to be set before the view loads to be drawn bold.
        const bool bold = cancel || action == preferredAction;
        button->setTitleFont(Font::system(sheet ? 20 : 17, bold ? Font::semibold : Font::regular));
        button->setTitleColor(action->style() == AlertAction::Style::destructive ? Color::systemRed()
                                                                                   : Color::systemBlue());
        button->setEnabled(action->isEnabled());
        button->addAction(ControlEvent::touchUpInside, [weak, action] {
            if (auto self = weak.lock()) self->performAction(action);
        });
        (cancel && cancelCard_ ? cancelCard_ : card_)->addSubview(button);
        buttons_.emplace_back(action, button);
    }
    setView(root);
}

void AlertController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
}

void AlertController::layout(Size size) {
    usedSeparators_ = 0;
    if (style_ == Style::alert) {
        layoutAlert(size);
    } else {
        layoutSheet(size);
    }
    for (std::size_t i = usedSeparators_; i < separators_.size(); ++i) separators_[i]->setHidden(true);
}

// Lines are made once and kept, so a layout pass that changes nothing touches nothing.
void AlertController::hairline(View& parent, Rect frame) {
    if (usedSeparators_ == separators_.size()) {
        auto line = std::make_shared<View>();
        line->setBackgroundColor(separatorColor());
        line->setUserInteractionEnabled(false);
        separators_.push_back(std::move(line));
    }
    // Taken only after the push_back above, which may move the vector's storage and would leave an
    // earlier reference dangling.
    auto& line = separators_[usedSeparators_++];
    if (line->superview() != &parent) parent.addSubview(line);
    line->setHidden(false);
    line->setFrame(frame);
}

namespace {
double textWidth(const std::string& text, const Font& font) {
    return TextLayout::measure(QString::fromStdString(text), font, -1, 1).width;
}
}  // namespace

void AlertController::layoutAlert(Size size) {
    // 270 wide leaves 238 for text. A title 20 high and a message 32 high make 20 + 20 + 2 + 32 +
    // 20 = 94, or 90 when fields follow.
    const double width = kAlertWidth, inner = width - 2 * kPadding;
    // Title and message, in the coordinates of the view that scrolls them.
    double text = 0;
    if (titleLabel_ || messageLabel_) text = 20;
    if (titleLabel_) {
        const double h = titleLabel_->intrinsicContentSize(inner).height;
        titleLabel_->setFrame({kPadding, text, inner, h});
        text += h;
    }
    if (messageLabel_) {
        if (titleLabel_) text += 2;
        const double h = messageLabel_->intrinsicContentSize(inner).height;
        messageLabel_->setFrame({kPadding, text, inner, h});
        text += h;
    }
    if (titleLabel_ || messageLabel_) text += fields_.empty() ? 20 : 16;
    const double half = width / 2;
    // Each title, in its button's own font, may take half the card less 8 points at either side:
    // 135 - 16 = 119. One wider title is enough to stack both buttons.
    sideBySide_ = buttons_.size() == 2 && std::all_of(buttons_.begin(), buttons_.end(), [&](const auto& entry) {
                      return textWidth(entry.first->title(), entry.second->titleFont()) + 2 * 8 <= half;
                  });
    // What the text leaves room for, when the whole card would not fit between the safe edges.
    const double fieldsHeight = fields_.empty() ? 0 : fields_.size() * (kFieldHeight + 4) + 12;
    const double buttonsHeight = kAlertButtonHeight * (sideBySide_ ? 1 : buttons_.size());
    const EdgeInsets safe = window() ? window()->safeAreaInsets() : EdgeInsets{};
    const double room = size.height - safe.top - safe.bottom - 2 * kAlertEdgeMargin - fieldsHeight - buttonsHeight;
    // With no safe insets, a window 400 high and one row of buttons leave 400 - 40 - 44 = 316: a
    // text of 94 gets 94, one of 500 gets 316 and scrolls. The lower bound is min(text, 44)
    // because std::clamp requires it not to exceed the upper one.
    double y = std::clamp(room, std::min(text, kMinimumTextHeight), text);
    if (textScroll_) {
        textScroll_->setFrame({0, 0, width, y});
        textScroll_->setContentSize({width, text});
        // A window that grew may leave the old offset past the end.
        const double end = textScroll_->maximumContentOffset().y;
        if (textScroll_->contentOffset().y > end) textScroll_->setContentOffset({0, end});
    }
    // These steps have to add up to fieldsHeight above, 2 * 30 + 12 = 72 for two fields; otherwise
    // the text would be given the wrong room.
    if (!fields_.empty()) {
        for (const auto& field : fields_) {
            field->setFrame({kPadding, y, inner, kFieldHeight});
            y += kFieldHeight + 4;
        }
        y += 12;
    }
    const auto order = shownOrder(sideBySide_);
    // Sorts the buttons themselves, since the code below frames them by position and
    // actionButtons() reports them in this order. The stable sort keeps the buttons of an action
    // added twice in their order.
    std::stable_sort(buttons_.begin(), buttons_.end(), [&](const auto& l, const auto& r) {
        return std::find(order.begin(), order.end(), l.first) < std::find(order.begin(), order.end(), r.first);
    });
    // A line parts the buttons from what is above them, so none runs along the top edge.
    if (sideBySide_) {
        if (y > 0) hairline(*card_, {0, y, width, kHairline});
        buttons_[0].second->setFrame({0, y, half, kAlertButtonHeight});
        buttons_[1].second->setFrame({half, y, half, kAlertButtonHeight});
        hairline(*card_, {half, y, kHairline, kAlertButtonHeight});
        y += kAlertButtonHeight;
    } else {
        for (const auto& [action, button] : buttons_) {
            if (y > 0) hairline(*card_, {0, y, width, kHairline});
            button->setFrame({0, y, width, kAlertButtonHeight});
            y += kAlertButtonHeight;
        }
    }
    // Bounds and centre are set instead of the frame because animatePresentation() gives the card
    // a transform, and these two do not depend on it.
    card_->setBounds({0, 0, width, y});
    card_->setCenter({size.width / 2, size.height / 2});
}

void AlertController::layoutSheet(Size size) {
    const bool popover = isPopover();
    const double width = popover ? kSheetPopoverWidth : std::max(0.0, size.width - 2 * kSheetMargin);
    const double inner = width - 2 * kPadding;
    const double buttonHeight = popover ? kPopoverButtonHeight : kSheetButtonHeight;
    double y = 0;
    if (titleLabel_ || messageLabel_) y = 14;
    if (titleLabel_) {
        const double h = titleLabel_->intrinsicContentSize(inner).height;
        titleLabel_->setFrame({kPadding, y, inner, h});
        y += h;
    }
    if (messageLabel_) {
        if (titleLabel_) y += 4;
        const double h = messageLabel_->intrinsicContentSize(inner).height;
        messageLabel_->setFrame({kPadding, y, inner, h});
        y += h;
    }
    if (titleLabel_ || messageLabel_) y += 14;
    // Without text the first button starts at the card's top edge and gets no line; three actions
    // in a bottom sheet then have lines at 57 and 114 only.
    bool first = y == 0;
    const auto order = shownOrder(false);
    std::stable_sort(buttons_.begin(), buttons_.end(), [&](const auto& l, const auto& r) {
        return std::find(order.begin(), order.end(), l.first) < std::find(order.begin(), order.end(), r.first);
    });
    for (const auto& [action, button] : buttons_) {
        const bool cancel = action->style() == AlertAction::Style::cancel;
        // A popover has no cancel button: a tap beside it cancels.
        button->setHidden(cancel && popover);
        // Cancel adds no height here: in a bottom sheet it is framed further down, in its own
        // card.
        if (cancel) continue;
        if (!first) hairline(*card_, {0, y, width, kHairline});
        first = false;
        button->setFrame({0, y, width, buttonHeight});
        y += buttonHeight;
    }
    card_->setBounds({0, 0, width, y});
    View* root = viewIfLoaded().get();
    root->setBackgroundColor(popover ? std::optional<Color>(Color::clear()) : std::optional<Color>(dimColor()));
    if (popover) {
        if (cancelCard_) cancelCard_->setHidden(true);
        auto source = sourceView_.lock();
        const Rect r = source->convertRect(sourceRect_, root);
        // Centred on the source but kept 8 points inside the window: with a width of 1000 and a
        // source centred at 950, 798 is cut to 688. The inner max keeps the bounds in order when
        // the card is larger than the window; it then starts at 8.
        const double x = std::clamp(r.midX() - width / 2, kSheetMargin, std::max(kSheetMargin, size.width - width - kSheetMargin));
        const double top = std::clamp(r.midY() - y / 2, kSheetMargin, std::max(kSheetMargin, size.height - y - kSheetMargin));
        card_->setCenter({x + width / 2, top + y / 2});
        card_->setShadowColor(Color::black());
        card_->setShadowOpacity(0.2f);
        card_->setShadowRadius(20);
        return;
    }
    Window* w = window();
    // The larger of the two counts, not their sum. In a window 844 high with an inset of 34 the
    // cancel card ends at 810, the main card at 810 - 57 - 8 = 745, and two buttons without text
    // put its centre at 745 - 57 = 688.
    const double bottom = std::max(kSheetMargin, w ? w->safeAreaInsets().bottom : 0.0);
    double cardBottom = size.height - bottom;
    if (cancelCard_) {
        cancelCard_->setHidden(false);
        cancelCard_->setBounds({0, 0, width, kSheetButtonHeight});
        cancelCard_->setCenter({size.width / 2, cardBottom - kSheetButtonHeight / 2});
        for (const auto& [action, button] : buttons_) {
            if (action->style() == AlertAction::Style::cancel) button->setFrame({0, 0, width, kSheetButtonHeight});
        }
        cardBottom -= kSheetButtonHeight + kSheetMargin;
    }
    card_->setCenter({size.width / 2, cardBottom - y / 2});
}

// done is called on both paths: at once without animation, else from the completion, whatever flag
// that receives.
void AlertController::animatePresentation(bool presenting, bool animated, std::function<void()> done) {
    auto root = viewIfLoaded();
    if (!animated || !root) {
        done();
        return;
    }
    root->layoutIfNeeded();
    const bool sheet = style_ == Style::actionSheet && !isPopover();
    const double drop = root->bounds().height;
    std::vector<std::shared_ptr<View>> cards{card_};
    if (cancelCard_) cards.push_back(cancelCard_);
    if (presenting) {
        // The starting state has to take hold at once, or there would be nothing to animate from.
        // A bottom sheet starts one full view height down, which puts it past the lower edge; an
        // alert or popover starts at 1.1 times its size.
        performWithoutAnimation([&] {
            root->setAlpha(0);
            for (auto& c : cards) {
                c->setTransform(sheet ? AffineTransform::translation(0, drop) : AffineTransform::scale(kAppearScale, kAppearScale));
            }
        });
    }
    const double seconds = presenting ? kAppearSeconds : kDisappearSeconds;
    animate(
        seconds, 0, TimingCurve::easeOut(),
        [&] {
            root->setAlpha(presenting ? 1 : 0);
            for (auto& c : cards) {
                // On leaving, an alert or popover only fades, while a bottom sheet also slides
                // back down.
                if (presenting) {
                    c->setTransform(AffineTransform::identity());
                } else if (sheet) {
                    c->setTransform(AffineTransform::translation(0, drop));
                }
            }
        },
        [done = std::move(done)](bool) { done(); });
}

}  // namespace ui
