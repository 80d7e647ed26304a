/*
 * Shows one child controller at a time above a bar of buttons. A tap travels from the button
 * through the bar's weak owner to tabTapped, which either switches tabs or takes the shown
 * navigation stack back to its root. The container view hands its layout back to the controller,
 * so layoutContent alone divides the space between child and bar. The bar exists only once the
 * view is loaded; until then only the tab list and the selected index change.
 */
#include "platform/ui/controllers/TabBarController.h"

#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/graphics/Image.h"

namespace ui {
namespace {
constexpr double kSymbolSize = 22;
constexpr double kTitleSize = 10;

Color barColor() { return Color::dynamic(Color::rgb(0xF9F9F9, 0.94), Color::rgb(0x161616, 0.94)); }
Color barLineColor() { return Color::dynamic(Color::rgb(0x000000, 0.3), Color::rgb(0xFFFFFF, 0.15)); }

// One tab: its symbol above its title; its symbol and title let touches through to the button.
class TabButton : public Control {
public:
    // Symbol and title ignore touches so that the button itself receives them and can fire
    // touchUpInside. An item without an image name gets an empty image view.
    explicit TabButton(const TabBarItem& item) {
        symbol = std::make_shared<ImageView>(item.image.empty() ? nullptr : Image::systemNamed(item.image, kSymbolSize));
        symbol->setContentMode(ContentMode::scaleAspectFit);
        symbol->setUserInteractionEnabled(false);
        title = std::make_shared<Label>(item.title);
        title->setFont(Font::system(kTitleSize, Font::medium));
        title->setTextAlignment(TextAlignment::center);
        title->setUserInteractionEnabled(false);
        addSubview(symbol);
        addSubview(title);
    }
    void setChosen(bool chosen) {
        const Color c = chosen ? Color::systemBlue() : Color::systemGray();
        symbol->setTintColor(c);
        title->setTextColor(c);
    }
    void layoutSubviews() override {
        const double w = bounds().width;
        // The symbol spans 5 to 31.4 and the title 33 to 45, which fits the 49-point bar.
        symbol->setFrame({0, 5, w, kSymbolSize * 1.2});
        title->setFrame({0, 33, w, 12});
    }

private:
    std::shared_ptr<ImageView> symbol;
    std::shared_ptr<Label> title;
};
}  // namespace

// The tab controller's own view: the shown tab above the bar.
class TabContainerView : public View {
public:
    // The controller owns this view, so the reference back is weak to avoid a cycle.
    explicit TabContainerView(std::weak_ptr<TabBarController> owner) : owner(std::move(owner)) {}
    void layoutSubviews() override {
        if (auto o = owner.lock()) o->layoutContent();
    }

private:
    std::weak_ptr<TabBarController> owner;
};

TabBar::TabBar(std::weak_ptr<TabBarController> owner) : owner_(std::move(owner)) {
    setBackgroundColor(barColor());
    setAccessibilityIdentifier("tabBar");
    auto line = std::make_shared<View>();
    line->setBackgroundColor(barLineColor());
    line->setUserInteractionEnabled(false);
    line->setAutoresizingMask(kFlexibleWidth);
    // Must stay the first subview, since layoutSubviews finds the line through subviews().front();
    // setItems removes and adds buttons only.
    addSubview(line);
}

void TabBar::setItems(const std::vector<TabBarItem>& items) {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto button = std::make_shared<TabButton>(items[i]);
        button->setAccessibilityIdentifier("tab:" + items[i].title);
        // The index is fixed when the button is made, so a changed tab list needs setItems to
        // build new buttons.
        button->addAction(ControlEvent::touchUpInside, [owner = owner_, i] {
            if (auto o = owner.lock()) o->tabTapped(static_cast<int>(i));
        });
        addSubview(button);
        buttons_.push_back(std::move(button));
    }
    // New buttons have no colours for chosen or not until this applies the remembered index to
    // them.
    setSelectedIndex(selected_);
    setNeedsLayout();
}

void TabBar::setSelectedIndex(int index) {
    selected_ = index;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // The cast holds because setItems puts nothing but TabButtons in the list. An index
        // outside it leaves every button grey.
        static_cast<TabButton&>(*buttons_[i]).setChosen(static_cast<int>(i) == index);
    }
}

void TabBar::layoutSubviews() {
    const double w = bounds().width;
    subviews().front()->setFrame({0, 0, w, 0.5});
    if (buttons_.empty()) return;
    const double each = w / static_cast<double>(buttons_.size());
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // Buttons keep the fixed height at the top of the bar, leaving the part over the bottom
        // safe area empty. Five tabs at width 390 get 78 points each.
        buttons_[i]->setFrame({each * static_cast<double>(i), 0, each, kHeight});
    }
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
    const bool onScreen = isVisible();
    auto old = selectedViewController();
    // The old tab is told it is leaving while its view is still in place, and that it has left
    // only after the removal below.
    if (old && onScreen) old->beginAppearanceTransition(false, false);
    for (auto& c : tabs_) {
        if (auto v = c->viewIfLoaded()) v->removeFromSuperview();
        c->removeFromParent();
    }
    if (old && onScreen) old->endAppearanceTransition();
    tabs_ = std::move(controllers);
    // Comes after the old tabs gave up their parent, so a controller found in both lists ends up
    // as a child again.
    for (auto& c : tabs_) addChild(c);
    selected_ = 0;
    if (!isViewLoaded()) return;
    std::vector<TabBarItem> items;
    for (auto& c : tabs_) items.push_back(c->tabBarItem);
    bar_->setItems(items);
    bar_->setSelectedIndex(0);
    if (auto shown = selectedViewController()) {
        place(*shown);
        if (onScreen) {
            shown->beginAppearanceTransition(true, false);
            shown->endAppearanceTransition();
        }
    }
}

// Null when there are no tabs, as selected_ is 0 even then.
std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    if (selected_ < 0 || selected_ >= static_cast<int>(tabs_.size())) return nullptr;
    return tabs_[static_cast<std::size_t>(selected_)];
}

std::vector<std::shared_ptr<ViewController>> TabBarController::shownChildren() const {
    if (auto shown = selectedViewController()) return {shown};
    return {};
}

TabBar& TabBarController::tabBar() {
    // Loads the view first, because loadView is what creates bar_.
    view();
    return *bar_;
}

void TabBarController::loadView() {
    auto self = std::static_pointer_cast<TabBarController>(shared_from_this());
    auto root = std::make_shared<TabContainerView>(self);
    root->setFrame({0, 0, 390, 844});
    root->setBackgroundColor(Color::systemBackground());
    bar_ = std::make_shared<TabBar>(self);
    root->addSubview(bar_);
    // Has to come before place, which uses the loaded root without checking it.
    setView(root);
    std::vector<TabBarItem> items;
    for (auto& c : tabs_) items.push_back(c->tabBarItem);
    bar_->setItems(items);
    if (auto shown = selectedViewController()) place(*shown);
}

EdgeInsets TabBarController::safeAreaForChild(const ViewController&) const {
    EdgeInsets insets = safeAreaInsets();
    // The child's view ends where the bar begins, and the bar already covers the bottom safe area;
    // passing the inset on would leave that space twice.
    insets.bottom = 0;
    return insets;
}

void TabBarController::layoutContent() {
    auto root = viewIfLoaded();
    if (!root || !bar_) return;
    const Rect b = root->bounds();
    // With a bottom inset of 34 the bar is 83 high, so in a view 844 high the tab gets 761.
    const double barHeight = TabBar::kHeight + safeAreaInsets().bottom;
    bar_->setFrame({0, b.height - barHeight, b.width, barHeight});
    if (auto shown = selectedViewController()) {
        if (auto v = shown->viewIfLoaded()) v->setFrame({0, 0, b.width, b.height - barHeight});
    }
}

void TabBarController::place(ViewController& controller) {
    auto root = viewIfLoaded();
    auto v = controller.view();
    // Index 0 keeps the tab's view behind the bar.
    if (v->superview() != root.get()) root->insertSubview(v, 0);
    layoutContent();
    updateSafeArea();
    root->setNeedsLayout();
}

void TabBarController::setSelectedIndex(int index) {
    // Past this check there is at least one tab and selected_ is within the list, so `from` is a
    // real entry. Choosing the shown tab again does nothing here; only a tap resets its stack.
    if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == selected_) return;
    auto from = selectedViewController();
    auto to = tabs_[static_cast<std::size_t>(index)];
    selected_ = index;
    if (!isViewLoaded()) return;
    bar_->setSelectedIndex(index);
    // Loads the incoming view before its appearance calls begin.
    to->view();
    const bool onScreen = isVisible();
    if (onScreen) {
        from->beginAppearanceTransition(false, false);
        to->beginAppearanceTransition(true, false);
    }
    // The new view goes in before the old one comes out, so the container is not left without a
    // tab in between.
    place(*to);
    if (auto v = from->viewIfLoaded()) v->removeFromSuperview();
    if (onScreen) {
        from->endAppearanceTransition();
        to->endAppearanceTransition();
    }
}

void TabBarController::tabTapped(int index) {
    if (index != selected_) {
        setSelectedIndex(index);
        return;
    }
    // The cast gives null for a tab that is not a navigation controller, and the tap then does
    // nothing. A stack in the middle of a push, pop or drag ignores the request.
    if (auto* nav = dynamic_cast<NavigationController*>(selectedViewController().get())) nav->popToRootViewController(true);
}

}  // namespace ui
