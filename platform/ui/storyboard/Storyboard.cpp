/*
 * Loads a JSON description of scenes and makes controllers from it on demand. Loading parses the
 * text, keeps the scenes as JSON and runs check over them, so a board is handed out only when no
 * fault was found. Instantiating goes through make, which creates the controller, recurses into
 * the scenes a navigation or tab bar controller names, and leaves a loader behind that builds the
 * view later from the same JSON. That split means view nodes are built twice: once in check for
 * their faults, and again for each controller whose view is loaded.
 */
#include "platform/ui/storyboard/Storyboard.h"

#include <QFile>
#include <set>

#include "platform/core/Console.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/TabBarController.h"
#include "platform/ui/storyboard/ClassRegistry.h"
#include "platform/ui/storyboard/ViewTreeBuilder.h"

namespace ui {
namespace {
using json = nlohmann::json;

// Containers nest scenes; deeper than this is a loop.
constexpr int kMaxDepth = 16;

// Counts the class itself as well as its bases, so a screen registered with the base
// "NavigationController" passes just as "NavigationController" does. Null gives false.
bool derivesFrom(const ClassInfo* info, std::string_view name) {
    for (; info != nullptr; info = info->base()) {
        if (info->name == name) return true;
    }
    return false;
}

// An absent member, a member of another type and a node that is not an object all read as "".
// Callers can therefore use it on scenes that have not been checked yet.
std::string text(const json& node, const char* key) {
    auto it = node.find(key);
    return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A member that is a list, else an empty list (the check reports the wrong type).
const json& listIn(const json& node, const char* key) {
    // Static because a reference to it is returned; a local array would be gone by the time the
    // caller reads it.
    static const json empty = json::array();
    if (!node.is_object()) return empty;
    auto it = node.find(key);
    return it != node.end() && it->is_array() ? *it : empty;
}

// The members of a scene (or of its tab bar item) that are texts, when present.
constexpr const char* kSceneTexts[] = {"id", "class", "storyboardIdentifier", "title", "root"};
constexpr const char* kTabBarItemTexts[] = {"title", "image"};
}  // namespace

Storyboard::Result Storyboard::named(const std::string& name) {
    const std::string fileName = name + ".storyboard.json";
    QFile file(QStringLiteral(":/keepsake/") + QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) return tl::unexpected(std::vector<std::string>{fileName + ": no such storyboard"});
    const QByteArray bytes = file.readAll();
    return fromJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), fileName);
}

Storyboard::Result Storyboard::fromJson(std::string_view text, const std::string& fileName) {
    json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return tl::unexpected(std::vector<std::string>{fileName + ": not a JSON object"});
    }
    // The constructor is private, so make_shared cannot reach it. The board must be owned by a
    // shared_ptr all the same, since make calls shared_from_this.
    auto board = std::shared_ptr<Storyboard>(new Storyboard());
    board->fileName_ = fileName;
    board->scenes_ = document.value("scenes", json::array());
    // Qualified because the parameter named text hides the function.
    board->initial_ = ui::text(document, "initialScene");
    // Has to come before check, which walks the scenes by index.
    if (!board->scenes_.is_array()) return tl::unexpected(std::vector<std::string>{fileName + ": \"scenes\" is a list at /scenes"});
    if (document.contains("initialScene") && !document["initialScene"].is_string()) {
        return tl::unexpected(std::vector<std::string>{fileName + ": \"initialScene\" is a text at /initialScene"});
    }
    auto faults = board->check();
    if (!faults.empty()) return tl::unexpected(std::move(faults));
    return board;
}

std::string Storyboard::place(std::size_t scene) const {
    const json& s = scenes_[scene];
    std::string id = text(s, "id");
    return fileName_ + ": scene \"" + id + "\" (" + text(s, "class") + ")";
}

// The first match wins. Once check has passed, each id is non-empty and unique, so the order does
// not matter and looking up "" finds nothing.
std::optional<std::size_t> Storyboard::sceneWithId(const std::string& id) const {
    for (std::size_t i = 0; i < scenes_.size(); ++i) {
        if (text(scenes_[i], "id") == id) return i;
    }
    return std::nullopt;
}

std::vector<std::string> Storyboard::identifiers() const {
    std::vector<std::string> list;
    for (const auto& s : scenes_) {
        if (auto id = text(s, "storyboardIdentifier"); !id.empty()) list.push_back(id);
    }
    return list;
}

namespace {
// Every outlet name the class and its bases declare.
std::vector<std::string> declaredOutlets(const ClassInfo* info) {
    std::vector<std::string> names;
    for (; info != nullptr; info = info->base()) {
        for (const auto& [name, outlet] : info->outlets) names.push_back(name);
    }
    return names;
}

// Outlets that are not an object count as having no connections, so each declared outlet gives a
// line. The class named in the line is the one asked about, even when a base declares the outlet.
void missingIn(const std::string& place, const ClassInfo* info, const json& outlets, const std::string& path,
               std::vector<std::string>& lines) {
    for (const auto& name : declaredOutlets(info)) {
        if (!outlets.is_object() || !outlets.contains(name)) {
            lines.push_back(place + ": the outlet \"" + name + "\" of class " + info->name + " is not connected at " + path);
        }
    }
}

// Walks the view tree and extends the JSON path at each step, so the first prototype of a table
// that is the third subview is reported at /scenes/0/view/subviews/2/prototypes/0/outlets.
void prototypesBelow(const std::string& place, const json& node, const std::string& path, std::vector<std::string>& lines) {
    if (!node.is_object()) return;
    const json& protos = listIn(node, "prototypes");
    for (std::size_t i = 0; i < protos.size(); ++i) {
        if (!protos[i].is_object()) continue;
        // Only an absent class falls back to the plain cell. One that is present but not a text
        // becomes "" and is looked up as such.
        const std::string className = protos[i].contains("class") ? text(protos[i], "class") : "TableViewCell";
        if (const ClassInfo* cell = ClassRegistry::shared().find(className)) {
            missingIn(place + ", cell \"" + text(protos[i], "reuseIdentifier") + "\"", cell,
                      protos[i].value("outlets", json::object()), path + "/prototypes/" + std::to_string(i) + "/outlets", lines);
        }
    }
    for (const char* key : {"subviews", "arrangedSubviews"}) {
        const json& list = listIn(node, key);
        for (std::size_t i = 0; i < list.size(); ++i) {
            prototypesBelow(place, list[i], path + "/" + key + "/" + std::to_string(i), lines);
        }
    }
}
}  // namespace

// A report rather than a test: check does not call it, so its lines do not stop a board from
// loading.
std::vector<std::string> Storyboard::unconnectedOutlets() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < scenes_.size(); ++i) {
        const json& scene = scenes_[i];
        const ClassInfo* info = ClassRegistry::shared().find(text(scene, "class"));
        if (info == nullptr || !scene.is_object()) continue;
        const std::string path = "/scenes/" + std::to_string(i);
        missingIn(place(i), info, scene.value("outlets", json::object()), path + "/outlets", lines);
        if (scene.contains("view")) prototypesBelow(place(i), scene["view"], path + "/view", lines);
    }
    return lines;
}

// Collects faults from all the scenes instead of stopping at the first. Classes are looked up as
// they are registered at this moment, so the application's own must be entered before loading.
// References may point forward, because sceneWithId searches the whole list.
std::vector<std::string> Storyboard::check() const {
    std::vector<std::string> faults;
    std::set<std::string> ids, identifiers;
    auto sceneRef = [&](std::size_t i, const std::string& ref, const std::string& path) {
        if (!sceneWithId(ref)) faults.push_back(place(i) + ": no scene with the id \"" + ref + "\" at " + path);
    };
    for (std::size_t i = 0; i < scenes_.size(); ++i) {
        const json& scene = scenes_[i];
        const std::string path = "/scenes/" + std::to_string(i);
        if (!scene.is_object()) {
            faults.push_back(fileName_ + ": a scene is an object at " + path);
            // The checks below index the scene by key, which throws on anything but an object.
            continue;
        }
        for (const char* key : kSceneTexts) {
            if (scene.contains(key) && !scene[key].is_string()) {
                faults.push_back(place(i) + ": \"" + key + "\" is a text, not " + scene[key].dump() + " at " + path + "/" + key);
            }
        }
        if (scene.contains("tabBarItem")) {
            const json& item = scene["tabBarItem"];
            for (const char* key : kTabBarItemTexts) {
                // An item that is not an object would fail for each key; the break keeps it to one
                // fault.
                if (!item.is_object() || (item.contains(key) && !item[key].is_string())) {
                    faults.push_back(place(i) + ": a tab bar item has a title and an image name, texts, at " + path +
                                     "/tabBarItem");
                    break;
                }
            }
        }
        const std::string id = text(scene, "id");
        // insert reports false for an id already seen, so of two scenes called "nav" the second
        // gets the fault.
        if (id.empty() || !ids.insert(id).second) faults.push_back(place(i) + ": a scene needs an id of its own at " + path + "/id");
        if (auto sid = text(scene, "storyboardIdentifier"); !sid.empty() && !identifiers.insert(sid).second) {
            faults.push_back(place(i) + ": the storyboard identifier \"" + sid + "\" is used twice at " + path +
                             "/storyboardIdentifier");
        }
        const std::string className = text(scene, "class");
        const ClassInfo* info = ClassRegistry::shared().find(className);
        if (info == nullptr || !info->isController()) {
            faults.push_back(place(i) + ": unknown controller class \"" + className + "\" at " + path + "/class");
            // The remaining checks need a controller class, so this scene ends here.
            continue;
        }
        // The registry gives no maker to a controller class without a default constructor. The
        // scene is still checked further, so its other faults show up in the same run.
        if (!info->makeController) {
            faults.push_back(place(i) + ": class " + className + " cannot be made by a storyboard at " + path + "/class");
        }
        if (derivesFrom(info, "NavigationController")) {
            if (!scene.contains("root")) faults.push_back(place(i) + ": a navigation controller needs a root at " + path);
            sceneRef(i, text(scene, "root"), path + "/root");
        }
        if (derivesFrom(info, "TabBarController")) {
            if (scene.contains("tabs") && !scene["tabs"].is_array()) {
                faults.push_back(place(i) + ": \"tabs\" is a list of scene ids at " + path + "/tabs");
            }
            const json& tabs = listIn(scene, "tabs");
            for (std::size_t t = 0; t < tabs.size(); ++t) {
                // An entry that is not a text is looked up as "", an id no well-formed scene has.
                sceneRef(i, tabs[t].is_string() ? tabs[t].get<std::string>() : "", path + "/tabs/" + std::to_string(t));
            }
        }
        if (scene.contains("view") || scene.contains("outlets")) {
            // A trial build with no owner and a throwaway safe area view: the views are dropped
            // and only the faults are kept. This brings mistakes in view nodes to light at
            // loading, without making a controller.
            ViewTreeBuilder builder(place(i), info, OutletOwner{});
            builder.setSafeArea(std::make_shared<View>());
            if (scene.contains("view")) builder.build(scene["view"], path + "/view", true);
            builder.connectOutlets(scene.value("outlets", json::object()), path + "/outlets");
            builder.finish();
            faults.insert(faults.end(), builder.faults().begin(), builder.faults().end());
        }
    }
    if (!initial_.empty() && !sceneWithId(initial_)) {
        faults.push_back(fileName_ + ": no scene with the id \"" + initial_ + "\" at /initialScene");
    }
    return faults;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() {
    // A board without an initialScene is valid. Its initial_ is then "", which matches no scene,
    // and the message below is printed.
    auto scene = sceneWithId(initial_);
    if (!scene) {
        core::Console::print("⚠️ " + fileName_ + " has no initial scene");
        return nullptr;
    }
    return make(*scene, 0);
}

std::shared_ptr<ViewController> Storyboard::instantiateViewController(const std::string& identifier) {
    for (std::size_t i = 0; i < scenes_.size(); ++i) {
        if (text(scenes_[i], "storyboardIdentifier") == identifier) return make(i, 0);
    }
    core::Console::print("⚠️ " + fileName_ + " has no scene with the identifier \"" + identifier + "\"");
    return nullptr;
}

// The caller passes 0 and each nested scene adds one. Depths 0 to 16 are made and 17 gives null,
// which ends the recursion when scenes contain each other in a loop.
std::shared_ptr<ViewController> Storyboard::make(std::size_t index, int depth) {
    const json& scene = scenes_[index];
    const ClassInfo* info = ClassRegistry::shared().find(text(scene, "class"));
    if (depth > kMaxDepth || info == nullptr || !info->makeController) return nullptr;
    auto controller = info->makeController();
    controller->setStoryboard(shared_from_this());
    controller->title = text(scene, "title");
    if (auto item = scene.find("tabBarItem"); item != scene.end() && item->is_object()) {
        controller->tabBarItem = {text(*item, "title"), text(*item, "image")};
    }
    // Decided by the object actually made, whereas check goes by the registered base names; the
    // two agree only if a class is registered under the base it really has.
    if (auto* nav = dynamic_cast<NavigationController*>(controller.get())) {
        if (auto root = sceneWithId(text(scene, "root"))) nav->pushViewController(make(*root, depth + 1), false);
    }
    if (auto* tabs = dynamic_cast<TabBarController*>(controller.get())) {
        std::vector<std::shared_ptr<ViewController>> children;
        for (const auto& tab : listIn(scene, "tabs")) {
            if (auto i = sceneWithId(tab.is_string() ? tab.get<std::string>() : "")) {
                // A child that could not be made is left out, so the tabs after it move up one
                // place.
                if (auto child = make(*i, depth + 1)) children.push_back(std::move(child));
            }
        }
        tabs->setViewControllers(std::move(children));
    }
    // A scene with neither member gets no loader, and the controller is left to its own way of
    // making a view.
    if (scene.contains("view") || scene.contains("outlets")) {
        // The view is built when the controller first asks for it, as any view loads.
        controller->setViewLoader([self = shared_from_this(), index, info](ViewController& owner) {
            // The loader owns the storyboard, so the scene is still there however late the view
            // loads. The controller comes in as an argument and is not captured, since a loader
            // kept by the controller and owning it would keep both alive forever. info stays valid
            // because the registry never removes an entry.
            const json& s = self->scenes_[index];
            const std::string path = "/scenes/" + std::to_string(index);
            ViewTreeBuilder builder(self->place(index), info, OutletOwner{&owner, nullptr});
            auto guide = owner.safeAreaGuide();
            // Given to the builder before the build, because constraints in the view nodes may
            // name safeArea.
            builder.setSafeArea(guide);
            std::shared_ptr<View> root;
            if (s.contains("view")) root = builder.build(s["view"], path + "/view", true);
            // Covers a scene that has only outlets as well as a view that could not be built, so
            // the loader never returns null.
            if (!root) root = std::make_shared<View>(Rect{0, 0, 390, 844});
            // Index 0 puts the guide ahead of the scene's own subviews.
            root->insertSubview(guide, 0);
            builder.connectOutlets(s.value("outlets", json::object()), path + "/outlets");
            builder.finish();
            // At this point faults are only printed, and the controller gets whatever was built.
            for (const auto& fault : builder.faults()) core::Console::print("⚠️ " + fault);
            return root;
        });
    }
    return controller;
}

}  // namespace ui
