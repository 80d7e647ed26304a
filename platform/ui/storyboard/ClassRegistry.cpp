/*
 * Keeps the table that turns class names from storyboards into makers, type checks, outlets,
 * actions and references. Registration fills one ClassInfo per name; lookups start at a class and
 * climb through base() until a name matches or the chain ends, so a derived entry hides a base
 * entry of the same name. The base link is resolved through the one shared registry on first use.
 * Building that registry enters the platform's own classes, so they are present before anyone can
 * look one up.
 */
#include "platform/ui/storyboard/ClassRegistry.h"

#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/TabBarController.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/PageControl.h"
#include "platform/ui/controls/StackView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/storyboard/Storyboard.h"

namespace ui {
namespace {

// The owner as a delegate-like interface, held weakly by whoever points at it.
template <class T>
std::shared_ptr<T> referenceTo(const OutletOwner& owner) {
    // The controller wins when both pointers are set. The cast gives null when the owner does not
    // implement T, which callers pass on as a misfit. The owner must already be held by a
    // shared_ptr, or shared_from_this throws.
    if (owner.controller) return std::dynamic_pointer_cast<T>(owner.controller->shared_from_this());
    if (owner.view) return std::dynamic_pointer_cast<T>(owner.view->shared_from_this());
    return nullptr;
}


}  // namespace

// The pointer leads into the class's own map, so it stays good until that class is registered
// again, which clears the map.
const ClassInfo::Outlet* ClassInfo::outlet(std::string_view outletName) const {
    for (const ClassInfo* c = this; c != nullptr; c = c->base()) {
        if (auto it = c->outlets.find(outletName); it != c->outlets.end()) return &it->second;
    }
    return nullptr;
}

const ClassInfo::ActionCall* ClassInfo::action(std::string_view selector) const {
    for (const ClassInfo* c = this; c != nullptr; c = c->base()) {
        if (auto it = c->actions.find(selector); it != c->actions.end()) return &it->second;
    }
    return nullptr;
}

const ClassInfo::Reference* ClassInfo::reference(std::string_view referenceName) const {
    for (const ClassInfo* c = this; c != nullptr; c = c->base()) {
        if (auto it = c->references.find(referenceName); it != c->references.end()) return &it->second;
    }
    return nullptr;
}

// Also true for a class that only inherits the ability: the function itself then sits on the
// base's entry, not on this one.
bool ClassInfo::takesPrototypes() const {
    for (const ClassInfo* c = this; c != nullptr; c = c->base()) {
        if (c->acceptPrototype) return true;
    }
    return false;
}

ClassRegistry& ClassRegistry::shared() {
    // Never deleted, so ClassInfo pointers held elsewhere outlast static destruction. The
    // constructor runs inside this initialization, so nothing it calls may come back to shared(),
    // as base() does.
    static ClassRegistry* registry = new ClassRegistry();
    return *registry;
}

ClassRegistry::ClassRegistry() { registerPlatformClasses(); }

const ClassInfo* ClassRegistry::find(std::string_view name) const {
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : it->second.get();
}

ClassInfo& ClassRegistry::add(const std::string& name, std::string_view base) {
    auto& slot = classes[name];
    // Registering a name again starts it afresh in the same place, so nothing points nowhere.
    if (slot) {
        *slot = ClassInfo();
    } else {
        slot = std::make_unique<ClassInfo>();
    }
    slot->name = name;
    // A class that is its own base would make a failed lookup climb forever. The default argument
    // can cause it: controller<C>("ViewController") passes the same name twice, and so ends up
    // with no base.
    if (name != base) slot->baseName = base;
    return *slot;
}

// A base that is not registered yet is not remembered as missing: this call returns null and the
// next one looks again.
const ClassInfo* ClassInfo::base() const {
    // By name, so a class may be registered before its base; kept once found.
    if (resolvedBase_ == nullptr && !baseName.empty()) resolvedBase_ = ClassRegistry::shared().find(baseName);
    return resolvedBase_;
}

void ClassRegistry::registerPlatformClasses() {
    controller<ViewController>("ViewController", "");
    controller<NavigationController>("NavigationController");
    controller<TabBarController>("TabBarController");

    auto& root = add("View", "");
    root.makeView = [](const std::string&) { return std::make_shared<View>(); };
    root.isInstance = [](const OutletOwner& owner) { return owner.view != nullptr; };
    this->view<Label>("Label");
    this->view<Button>("Button");
    this->view<ImageView>("ImageView");
    this->view<TextField>("TextField");
    this->view<StackView>("StackView");
    this->view<ActivityIndicator>("ActivityIndicator");
    this->view<PageControl>("PageControl");
    this->view<ScrollView>("ScrollView");
    this->view<TableViewCell>("TableViewCell");
    this->view<CollectionViewCell>("CollectionViewCell");
    this->view<TableView>("TableView", "ScrollView")
        .prototypes([](TableView& table, const CellPrototype& prototype) {
            // The factory holds its own copy of make, so it still works after the prototype is
            // gone.
            table.registerCellFactory(prototype.reuseIdentifier, [make = prototype.make](const std::string&) { return make(); });
        })
        .reference("dataSource", [](TableView& table, const OutletOwner& owner) {
            // On a misfit the table keeps the source it had, and false tells the caller.
            auto source = referenceTo<TableViewDataSource>(owner);
            if (source) table.setDataSource(source);
            return source != nullptr;
        })
        .reference("delegate", [](TableView& table, const OutletOwner& owner) {
            auto delegate = referenceTo<TableViewDelegate>(owner);
            if (delegate) table.setDelegate(delegate);
            return delegate != nullptr;
        });
    this->view<CollectionView>("CollectionView", "ScrollView")
        .reference("dataSource", [](CollectionView& collection, const OutletOwner& owner) {
            auto source = referenceTo<CollectionViewDataSource>(owner);
            if (source) collection.setDataSource(source);
            return source != nullptr;
        })
        .reference("delegate", [](CollectionView& collection, const OutletOwner& owner) {
            auto delegate = referenceTo<CollectionViewDelegate>(owner);
            if (delegate) collection.setDelegate(delegate);
            return delegate != nullptr;
        });
}

}  // namespace ui
