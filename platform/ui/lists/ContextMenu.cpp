/*
 * Builds a panel of buttons from a list of items and lays it over a whole view tree. show()
 * creates the menu at the root's size, keeps the panel inside the edges, adds it to the root and
 * takes the keyboard. A button tap, a touch that ends on the menu itself or Escape all lead to
 * dismiss(), which takes the menu out of the tree.
 */
#include "platform/ui/lists/ContextMenu.h"

#include <algorithm>

#include "platform/ui/controls/Button.h"
#include "platform/ui/graphics/Image.h"

namespace ui {
namespace {
constexpr double kCornerRadius = 12;
constexpr double kEdgeMargin = 8;
}  // namespace

ContextMenu::ContextMenu(std::vector<Item> items) : items_(std::move(items)), panel_(std::make_shared<View>()) {
    setAccessibilityIdentifier("contextMenu");
    // A menu floats over the screen, so it draws at the elevated level.
    setInterfaceLevel(InterfaceLevel::elevated);
    panel_->setBackgroundColor(Color::systemBackground());
    panel_->setCornerRadius(kCornerRadius);
    panel_->setShadowColor(Color::black());
    panel_->setShadowOpacity(0.2f);
    panel_->setShadowRadius(16);
    panel_->setShadowOffset({0, 4});
    addSubview(panel_);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto button = std::make_shared<Button>(Button::Type::custom);
        button->setTitle(items_[i].title);
        button->setTitleColor(items_[i].destructive ? Color::systemRed() : Color::label());
        button->setTitleFont(Font::system(17));
        // A template image is drawn in the tint colour, so the icon matches the title.
        if (items_[i].image) button->setImage(items_[i].image->withRenderingMode(Image::RenderingMode::alwaysTemplate));
        button->setTintColor(items_[i].destructive ? Color::systemRed() : Color::label());
        button->setFrame({0, static_cast<double>(i) * kItemHeight, kWidth, kItemHeight});
        // Captures a plain pointer: the menu owns its buttons, so a shared one would form a cycle
        // and keep both alive.
        button->addAction(ControlEvent::touchUpInside, [this, i] { choose(i); });
        panel_->addSubview(button);
        buttons_.push_back(std::move(button));
    }
}

std::shared_ptr<ContextMenu> ContextMenu::show(View& inTree, Point p, std::vector<Item> items) {
    View& root = inTree.rootView();
    auto menu = std::make_shared<ContextMenu>(std::move(items));
    const Rect area = root.bounds();
    menu->setFrame(area);
    menu->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    const double height = static_cast<double>(menu->items_.size()) * kItemHeight;
    // The inner max keeps the upper limit from falling below the lower one in a narrow window,
    // which std::clamp does not allow. In a window 400 wide the limit is 400 - 220 - 8 = 172, so a
    // click at 300 opens the menu at 172.
    const double x = std::clamp(p.x, kEdgeMargin, std::max(kEdgeMargin, area.width - kWidth - kEdgeMargin));
    const double y = std::clamp(p.y, kEdgeMargin, std::max(kEdgeMargin, area.height - height - kEdgeMargin));
    menu->panel_->setFrame({x, y, kWidth, height});
    root.addSubview(menu);
    menu->becomeFirstResponder();
    return menu;
}

void ContextMenu::dismiss() { removeFromSuperview(); }

void ContextMenu::touchesEnded(const Touch&) { dismiss(); }

bool ContextMenu::keyPressed(const KeyPress& key) {
    if (key.key != KeyPress::Key::escape) return false;
    dismiss();
    return true;
}

void ContextMenu::choose(std::size_t index) {
    // Leaving the tree can drop the last reference to the menu, so it is held here until the
    // action has run.
    auto keep = shared_from_this();
    auto action = items_[index].action;
    dismiss();
    if (action) action();
}

}  // namespace ui
