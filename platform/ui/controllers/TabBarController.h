#pragma once

#include <memory>
#include <vector>

#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/Control.h"

namespace ui {

class TabBarController;

// The bar along the bottom: one button per tab with its symbol above its title, the selected
// one in the tint colour.
class TabBar : public View {
public:
    static constexpr double kHeight = 49;

    explicit TabBar(std::weak_ptr<TabBarController> owner);
    // Makes one button per item; the buttons are named "tab:<title>".
    void setItems(const std::vector<TabBarItem>& items);
    void setSelectedIndex(int index);
    void layoutSubviews() override;

private:
    std::weak_ptr<TabBarController> owner_;
    std::vector<std::shared_ptr<Control>> buttons_;
    int selected_ = 0;
};

// Shows one of several controllers above a tab bar (49 points plus the bottom safe area).
// Switching calls the appearance methods of both; choosing the shown tab again takes its
// navigation stack back to the root.
class TabBarController : public ViewController {
public:
    TabBarController() = default;

    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    std::shared_ptr<ViewController> selectedViewController() const;
    TabBar& tabBar();

    void loadView() override;
    // A tap on a tab's button.
    void tabTapped(int index);

protected:
    std::vector<std::shared_ptr<ViewController>> shownChildren() const override;
    EdgeInsets safeAreaForChild(const ViewController& child) const override;

private:
    friend class TabContainerView;
    void layoutContent();
    void place(ViewController& controller);
    std::vector<std::shared_ptr<ViewController>> tabs_;
    int selected_ = 0;
    std::shared_ptr<TabBar> bar_;
};

}  // namespace ui
