#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/lists/TableViewCell.h"
#include "platform/ui/view/Property.h"
#include "platform/ui/view/View.h"

namespace ui {

struct CellPrototype;

// The object that outlets and actions are connected to: a controller or a view.
struct OutletOwner {
    ViewController* controller = nullptr;
    View* view = nullptr;

    template <class T>
    T* as() const {
        if constexpr (std::is_base_of_v<ViewController, T>) {
            return dynamic_cast<T*>(controller);
        } else {
            return dynamic_cast<T*>(view);
        }
    }
};

// What storyboards know of one class: how to make it, its outlets and actions by name, and,
// for tables, where prototype cells go. Its properties are the view class's own table
// (View::properties), the one home of every property. Outlets and actions of the base class are found through base(), which
// names its class: the base is looked up when first asked for, so the order in which classes
// are registered does not matter.
class ClassInfo {
public:
    struct Outlet {
        // Whether a view of this kind can fill the outlet.
        std::function<bool(const View&)> accepts;
        // Returns false when the owner or the view is not of the outlet's kind.
        std::function<bool(const OutletOwner&, const std::shared_ptr<View>&)> set;
    };
    using ActionCall = std::function<void(const OutletOwner&)>;
    // Points a view's delegate-like reference at the owner; false when the owner does not fit.
    using Reference = std::function<bool(View&, const OutletOwner&)>;

    std::string name;
    // Empty for a class with no base.
    std::string baseName;
    bool controllerClass = false;
    std::function<std::shared_ptr<ViewController>()> makeController;
    // For views; cells get their reuse identifier.
    std::function<std::shared_ptr<View>(const std::string& reuseIdentifier)> makeView;
    std::function<bool(const OutletOwner&)> isInstance;
    std::function<void(View&, const CellPrototype&)> acceptPrototype;
    std::map<std::string, Outlet, std::less<>> outlets;
    std::map<std::string, ActionCall, std::less<>> actions;
    std::map<std::string, Reference, std::less<>> references;

    bool isController() const { return controllerClass; }
    // The registered class named baseName; null while there is none.
    const ClassInfo* base() const;
    const Outlet* outlet(std::string_view name) const;
    const ActionCall* action(std::string_view name) const;
    const Reference* reference(std::string_view name) const;
    bool takesPrototypes() const;

private:
    mutable const ClassInfo* resolvedBase_ = nullptr;
};

// Adds outlets, actions and properties to one registered class.
template <class C>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info(info) {}

    // A weak outlet: a member std::weak_ptr<T> set to the view of that id.
    template <class T>
    ClassBuilder& outlet(const std::string& name, std::weak_ptr<T> C::*member) {
        info.outlets[name] = ClassInfo::Outlet{
            [](const View& view) {
                if constexpr (std::is_same_v<T, View>) {
                    (void)view;
                    return true;
                } else {
                    return dynamic_cast<const T*>(&view) != nullptr;
                }
            },
            [member](const OutletOwner& owner, const std::shared_ptr<View>& view) {
                auto typed = std::dynamic_pointer_cast<T>(view);
                C* object = owner.template as<C>();
                if (!typed || object == nullptr) return false;
                object->*member = typed;
                return true;
            }};
        return *this;
    }
    // A reference of this view class (a table's data source, say) that a storyboard points at
    // the scene's controller; `set` returns false when the owner does not fit.
    ClassBuilder& reference(const std::string& name, std::function<bool(C&, const OutletOwner&)> set) {
        info.references[name] = [set = std::move(set)](View& view, const OutletOwner& owner) {
            auto* typed = dynamic_cast<C*>(&view);
            return typed != nullptr && set(*typed, owner);
        };
        return *this;
    }
    // An action by its selector text ("findButtonAction:"), a member function without arguments.
    ClassBuilder& action(const std::string& selector, void (C::*member)()) {
        info.actions[selector] = [member](const OutletOwner& owner) {
            if (C* object = owner.template as<C>()) (object->*member)();
        };
        return *this;
    }
    // Where a table of this class takes its prototype cells.
    ClassBuilder& prototypes(std::function<void(C&, const CellPrototype&)> accept) {
        info.acceptPrototype = [accept = std::move(accept)](View& view, const CellPrototype& prototype) {
            if (auto* table = dynamic_cast<C*>(&view)) accept(*table, prototype);
        };
        return *this;
    }

private:
    ClassInfo& info;
};

// Controller and view classes by the names storyboards use. The platform's own classes are
// registered from the start; the application registers its screens and views before loading.
// Main thread only.
class ClassRegistry {
public:
    static ClassRegistry& shared();

    template <class C>
    ClassBuilder<C> controller(const std::string& name, std::string_view base = "ViewController") {
        static_assert(std::is_base_of_v<ViewController, C>);
        ClassInfo& info = add(name, base);
        info.controllerClass = true;
        if constexpr (std::is_default_constructible_v<C>) {
            info.makeController = [] { return std::static_pointer_cast<ViewController>(ViewController::make<C>()); };
        }
        info.isInstance = [](const OutletOwner& owner) { return owner.as<C>() != nullptr; };
        return ClassBuilder<C>(info);
    }

    template <class C>
    ClassBuilder<C> view(const std::string& name, std::string_view base = "View") {
        static_assert(std::is_base_of_v<View, C>);
        ClassInfo& info = add(name, base);
        // A class made only by its own factory (an interface file's owner) has no maker here.
        if constexpr (std::is_base_of_v<TableViewCell, C>) {
            info.makeView = [](const std::string& reuseIdentifier) -> std::shared_ptr<View> {
                return std::make_shared<C>(reuseIdentifier);
            };
        } else if constexpr (std::is_default_constructible_v<C>) {
            info.makeView = [](const std::string&) -> std::shared_ptr<View> { return std::make_shared<C>(); };
        }
        info.isInstance = [](const OutletOwner& owner) { return owner.as<C>() != nullptr; };
        return ClassBuilder<C>(info);
    }

    const ClassInfo* find(std::string_view name) const;

private:
    ClassRegistry();
    ClassInfo& add(const std::string& name, std::string_view base);
    void registerPlatformClasses();
    std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> classes;
};

}  // namespace ui
