#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view/View.h"

namespace ui {

class Button;
class Image;

// The desktop's menu for a secondary click: a small panel of items over a clear backdrop that
// fills the window. Choosing an item closes the menu, then runs the item; a tap beside it or
// Escape closes it (the menu takes the keyboard while it is shown).
class ContextMenu : public View {
public:
    struct Item {
        std::string title;
        bool destructive = false;
        std::shared_ptr<Image> image;
        std::function<void()> action;
    };
    static constexpr double kWidth = 220;
    static constexpr double kItemHeight = 44;

    explicit ContextMenu(std::vector<Item> items);
    // Shows the menu over the whole tree that `inTree` belongs to, at a window point.
    static std::shared_ptr<ContextMenu> show(View& inTree, Point windowPoint, std::vector<Item> items);
    void dismiss();
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

    void touchesEnded(const Touch& touch) override;
    bool canBecomeFirstResponder() const override { return true; }
    bool keyPressed(const KeyPress& key) override;

private:
    void choose(std::size_t index);
    std::vector<Item> items_;
    std::shared_ptr<View> panel_;
    std::vector<std::shared_ptr<Button>> buttons_;
};

}  // namespace ui
