#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/storyboard/ClassRegistry.h"

namespace ui {

// Builds the view trees of storyboards and interface files from their JSON nodes: classes by
// name, frames or constraints, properties, subviews, outlets, actions, references and
// prototype cells. Without an owner it only checks, so a file's faults show when it loads.
// Every fault names the place (scene or file), the view and the missing name, with its JSON
// path.
class ViewTreeBuilder {
public:
    // `place` starts every fault ("Main.storyboard.json: scene \"find\""); `ownerClass` is
    // the class whose outlets and actions the tree connects to.
    ViewTreeBuilder(std::string place, const ClassInfo* ownerClass, OutletOwner owner);

    // The guide that "safeArea" in constraints stands for; without one "safeArea" is a fault.
    void setSafeArea(std::shared_ptr<View> guide) { safeArea_ = std::move(guide); }

    // Builds one node and what hangs below it; null when the node itself cannot be made.
    // A top view keeps its frame; any other view without a frame is placed by constraints.
    std::shared_ptr<View> build(const nlohmann::json& node, const std::string& path, bool top = false);
    // Connects the owner's outlets ({outlet: view id}) to views built so far.
    void connectOutlets(const nlohmann::json& outlets, const std::string& path);
    // Activates the constraints and connects the actions and references of every built node.
    void finish();

    const std::vector<std::string>& faults() const { return faults_; }

private:
    struct PendingConstraint {
        nlohmann::json description;
        std::string path;
    };
    struct PendingAction {
        std::shared_ptr<View> control;
        std::string viewName, event, selector, path;
    };
    void fault(const std::string& view, const std::string& problem, const std::string& path);
    // Readers that never throw: absent reads as the fallback; a value of another type is a
    // fault at its path and reads as absent (numberAt: as none).
    std::string textAt(const nlohmann::json& node, const char* key, const std::string& view, const std::string& path,
                       std::string fallback = {});
    std::optional<double> numberAt(const nlohmann::json& node, const char* key, double fallback, const std::string& view,
                                   const std::string& path);
    const nlohmann::json& listAt(const nlohmann::json& node, const char* key, const std::string& view, const std::string& path);
    void setProperties(View& view, const ClassInfo& info, const std::string& name, const nlohmann::json& props,
                       const std::string& path);
    void addPrototypes(View& table, const ClassInfo& info, const std::string& name, const nlohmann::json& list,
                       const std::string& path);
    View* resolve(const std::string& item, const std::string& view, const std::string& path);

    std::string place_;
    const ClassInfo* ownerClass_;
    OutletOwner owner_;
    std::shared_ptr<View> safeArea_;
    std::map<std::string, std::shared_ptr<View>> ids_;
    std::vector<PendingConstraint> constraints_;
    std::vector<PendingAction> actions_;
    std::vector<std::function<void()>> references_;
    std::vector<std::string> faults_;
};

// Turns a JSON property value into a property value: booleans, numbers (whole ones as int),
// texts, null (no colour) and the typed objects {"color": "systemBlue" | "#RRGGBB[AA]",
// "alpha": a}, {"size": [w, h]}, {"point": [x, y]}, {"rect": [x, y, w, h]}.
std::optional<PropertyValue> propertyValueFromJson(const nlohmann::json& value);

}  // namespace ui
