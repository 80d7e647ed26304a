#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <vector>

namespace ui {

class TableViewCell;
class ViewController;

// A prototype cell of a storyboard table: how the table makes a fresh cell, with its content
// views, outlets and actions, for one reuse identifier.
struct CellPrototype {
    std::string reuseIdentifier;
    std::string className;
    std::function<std::shared_ptr<TableViewCell>()> make;
};

// Scenes described as JSON ("NAME.storyboard.json" among the resources):
//   {"initialScene": "splash",
//    "scenes": [{"id": "splash", "class": "SplashVC", "storyboardIdentifier": "SplashVC",
//                "title": "...", "tabBarItem": {"title": "Find", "image": "magnifyingglass"},
//                "view": {view node}, "outlets": {"outletName": "viewId"}},
//               {"id": "nav", "class": "NavigationController", "root": "splash"},
//               {"id": "tabs", "class": "TabBarController", "tabs": ["nav", ...]}]}
// A view node: {"class", "id", "frame": [x, y, w, h], "autoresizing": [...], "properties": {},
// "subviews": [...], "arrangedSubviews": [...], "constraints": [{"first": "id.top", "relation":
// "==", "second": "safeArea.top", "multiplier", "constant", "priority"}], "actions": [{"event":
// "touchUpInside", "selector": "findButtonAction:"}], "references": {"dataSource": "owner"},
// "prototypes": [{"reuseIdentifier", "class", "properties", "content": [...], "constraints",
// "outlets"}]}. Loading checks every scene; instantiating makes fresh controllers whose views
// load when first asked for. Main thread only.
class Storyboard : public std::enable_shared_from_this<Storyboard> {
public:
    using Result = tl::expected<std::shared_ptr<Storyboard>, std::vector<std::string>>;

    // ":/keepsake/NAME.storyboard.json"; the faults name the scene, the view and what is
    // missing, with its JSON path.
    static Result named(const std::string& name);
    static Result fromJson(std::string_view text, const std::string& fileName);

    const std::string& fileName() const { return fileName_; }
    std::vector<std::string> identifiers() const;
    // One line per outlet that a scene's controller class (or a prototype cell's class)
    // declares and the scene leaves unconnected; empty when everything is connected.
    std::vector<std::string> unconnectedOutlets() const;

    // Fresh controllers for the scene; null, with a console line, when there is none.
    std::shared_ptr<ViewController> instantiateInitialViewController();
    std::shared_ptr<ViewController> instantiateViewController(const std::string& identifier);
    template <class T>
    std::shared_ptr<T> instantiateViewController(const std::string& identifier) {
        return std::dynamic_pointer_cast<T>(instantiateViewController(identifier));
    }

private:
    Storyboard() = default;
    std::vector<std::string> check() const;
    std::string place(std::size_t scene) const;
    std::shared_ptr<ViewController> make(std::size_t scene, int depth);
    std::optional<std::size_t> sceneWithId(const std::string& id) const;

    std::string fileName_;
    nlohmann::json scenes_;
    std::string initial_;
};

}  // namespace ui
