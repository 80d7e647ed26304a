#include "platform/ui/storyboard/ClassRegistry.h"

#include <charconv>
#include <cmath>
#include <sstream>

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

const NameTable<TextAlignment> kAlignments{
    {"natural", TextAlignment::natural}, {"left", TextAlignment::left}, {"center", TextAlignment::center},
    {"right", TextAlignment::right}};
const NameTable<ContentMode> kContentModes{{"scaleToFill", ContentMode::scaleToFill},
                                           {"scaleAspectFit", ContentMode::scaleAspectFit},
                                           {"scaleAspectFill", ContentMode::scaleAspectFill},
                                           {"center", ContentMode::center}};
const NameTable<TextField::BorderStyle> kBorderStyles{{"none", TextField::BorderStyle::none},
                                                      {"roundedRect", TextField::BorderStyle::roundedRect}};
const NameTable<Autocapitalization> kCapitalizations{{"none", Autocapitalization::none},
                                                     {"words", Autocapitalization::words},
                                                     {"sentences", Autocapitalization::sentences},
                                                     {"allCharacters", Autocapitalization::allCharacters}};
const NameTable<LayoutAxis> kAxes{{"horizontal", LayoutAxis::horizontal}, {"vertical", LayoutAxis::vertical}};
const NameTable<StackView::Alignment> kStackAlignments{{"fill", StackView::Alignment::fill},
                                                       {"leading", StackView::Alignment::leading},
                                                       {"center", StackView::Alignment::center},
                                                       {"trailing", StackView::Alignment::trailing}};
const NameTable<ActivityIndicator::Style> kIndicatorStyles{{"medium", ActivityIndicator::Style::medium},
                                                           {"large", ActivityIndicator::Style::large}};
const NameTable<int> kWeights{{"regular", Font::regular}, {"medium", Font::medium}, {"semibold", Font::semibold},
                              {"bold", Font::bold}};

// "17" or "17 semibold".
std::optional<Font> parseFont(const std::string& text) {
    std::istringstream in(text);
    double size = 0;
    std::string weight = "regular";
    if (!(in >> size) || size <= 0) return std::nullopt;
    in >> weight;
    auto w = valueNamed(kWeights, weight);
    if (!w) return std::nullopt;
    return Font::system(size, *w);
}

std::string fontName(const Font& font) {
    std::ostringstream out;
    out << font.pointSize();
    if (auto name = nameOf(kWeights, font.fontWeight()); !name.empty()) out << ' ' << name;
    return out.str();
}

// Adds a property of type T to a class's storyboard table.
template <class V, class T>
void addTyped(ClassInfo& info, const char* name, std::function<T(const V&)> get, std::function<bool(V&, const T&)> set) {
    info.properties.add(
        name, [get](const View& v) { return PropertyValue(get(static_cast<const V&>(v))); },
        [set](View& v, const PropertyValue& value) -> bool {
            auto* view = dynamic_cast<V*>(&v);
            if (view == nullptr) return false;
            if constexpr (std::is_same_v<T, double>) {
                auto n = numberFrom(value);
                return n && set(*view, *n);
            } else if constexpr (std::is_same_v<T, int>) {
                auto n = numberFrom(value);
                return n && std::floor(*n) == *n && set(*view, static_cast<int>(*n));
            } else {
                auto* typed = std::get_if<T>(&value);
                return typed != nullptr && set(*view, *typed);
            }
        });
}

template <class V, class E>
void addEnum(ClassInfo& info, const char* name, const NameTable<E>& table, E (V::*get)() const, void (V::*set)(E)) {
    addTyped<V, std::string>(
        info, name, [&table, get](const V& v) { return nameOf(table, (v.*get)()); },
        [&table, set](V& v, const std::string& text) {
            auto e = valueNamed(table, text);
            if (e) (v.*set)(*e);
            return e.has_value();
        });
}

template <class V>
void addFont(ClassInfo& info, const char* name, Font (V::*get)() const, void (V::*set)(Font)) {
    addTyped<V, std::string>(
        info, name, [get](const V& v) { return fontName((v.*get)()); },
        [set](V& v, const std::string& text) {
            auto font = parseFont(text);
            if (font) (v.*set)(*font);
            return font.has_value();
        });
}

template <class V>
void addColor(ClassInfo& info, const char* name, Color (V::*get)() const, void (V::*set)(Color)) {
    addTyped<V, std::optional<Color>>(
        info, name, [get](const V& v) { return std::optional<Color>((v.*get)()); },
        [set](V& v, const std::optional<Color>& c) {
            if (c) (v.*set)(*c);
            return c.has_value();
        });
}

template <class V>
void addFlag(ClassInfo& info, const char* name, bool (V::*get)() const, void (V::*set)(bool)) {
    addTyped<V, bool>(
        info, name, [get](const V& v) { return (v.*get)(); },
        [set](V& v, const bool& b) {
            (v.*set)(b);
            return true;
        });
}

// The owner as a delegate-like interface, held weakly by whoever points at it.
template <class T>
std::shared_ptr<T> referenceTo(const OutletOwner& owner) {
    if (owner.controller) return std::dynamic_pointer_cast<T>(owner.controller->shared_from_this());
    if (owner.view) return std::dynamic_pointer_cast<T>(owner.view->shared_from_this());
    return nullptr;
}

// A symbol may carry its point size after a space, as in "plus.circle.fill 32".
std::shared_ptr<Image> imageFrom(const std::string& name, bool symbol) {
    if (!symbol) return Image::named(name);
    const auto space = name.find(' ');
    if (space == std::string::npos) return Image::systemNamed(name);
    double pointSize = 0;
    const char* end = name.data() + name.size();
    const auto [rest, error] = std::from_chars(name.data() + space + 1, end, pointSize);
    if (error != std::errc() || rest != end || pointSize <= 0) return nullptr;
    return Image::systemNamed(name.substr(0, space), pointSize);
}

}  // namespace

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

bool ClassInfo::setProperty(View& view, std::string_view propertyName, const PropertyValue& value) const {
    for (const ClassInfo* c = this; c != nullptr; c = c->base()) {
        if (const auto* entry = c->properties.find(propertyName)) return entry->second(view, value);
    }
    return view.setValue(propertyName, value);
}

bool ClassInfo::hasProperty(const View& view, std::string_view propertyName) const {
    for (const ClassInfo* c = this; c != nullptr; c = c->base()) {
        if (c->properties.find(propertyName) != nullptr) return true;
    }
    return view.properties().find(propertyName) != nullptr;
}

bool ClassInfo::takesPrototypes() const {
    for (const ClassInfo* c = this; c != nullptr; c = c->base()) {
        if (c->acceptPrototype) return true;
    }
    return false;
}

ClassRegistry& ClassRegistry::shared() {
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
    if (name != base) slot->baseName = base;
    return *slot;
}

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
    addTyped<View, std::string>(
        root, "accessibilityIdentifier", [](const View& v) { return v.accessibilityIdentifier(); },
        [](View& v, const std::string& s) {
            v.setAccessibilityIdentifier(s);
            return true;
        });
    addTyped<View, int>(root, "tag", [](const View& v) { return v.tag(); },
                   [](View& v, const int& tag) {
                       v.setTag(tag);
                       return true;
                   });

    {
        this->view<Label>("Label");
        ClassInfo& info = *classes.at("Label");
        addFont(info, "font", &Label::font, &Label::setFont);
        addColor(info, "textColor", &Label::textColor, &Label::setTextColor);
        addEnum(info, "textAlignment", kAlignments, &Label::textAlignment, &Label::setTextAlignment);
    }
    {
        this->view<Button>("Button");
        ClassInfo& info = *classes.at("Button");
        addFont(info, "titleFont", &Button::titleFont, &Button::setTitleFont);
        addTyped<Button, std::optional<Color>>(
            info, "titleColor", [](const Button& b) { return b.titleColor(); },
            [](Button& b, const std::optional<Color>& c) {
                b.setTitleColor(c);
                return true;
            });
        for (const bool symbol : {false, true}) {
            addTyped<Button, std::string>(
                info, symbol ? "systemImage" : "image", [](const Button&) { return std::string(); },
                [symbol](Button& b, const std::string& name) {
                    auto image = imageFrom(name, symbol);
                    b.setImage(image);
                    return image != nullptr;
                });
        }
    }
    {
        this->view<ImageView>("ImageView");
        ClassInfo& info = *classes.at("ImageView");
        addEnum(info, "contentMode", kContentModes, &ImageView::contentMode, &ImageView::setContentMode);
        for (const bool symbol : {false, true}) {
            addTyped<ImageView, std::string>(
                info, symbol ? "systemImage" : "image", [](const ImageView&) { return std::string(); },
                [symbol](ImageView& v, const std::string& name) {
                    auto image = imageFrom(name, symbol);
                    v.setImage(image);
                    return image != nullptr;
                });
        }
    }
    {
        this->view<TextField>("TextField");
        ClassInfo& info = *classes.at("TextField");
        addFont(info, "font", &TextField::font, &TextField::setFont);
        addColor(info, "textColor", &TextField::textColor, &TextField::setTextColor);
        addEnum(info, "textAlignment", kAlignments, &TextField::textAlignment, &TextField::setTextAlignment);
        addEnum(info, "borderStyle", kBorderStyles, &TextField::borderStyle, &TextField::setBorderStyle);
        addEnum(info, "autocapitalizationType", kCapitalizations, &TextField::autocapitalizationType,
                &TextField::setAutocapitalizationType);
    }
    {
        this->view<StackView>("StackView");
        ClassInfo& info = *classes.at("StackView");
        addEnum(info, "axis", kAxes, &StackView::axis, &StackView::setAxis);
        addEnum(info, "alignment", kStackAlignments, &StackView::alignment, &StackView::setAlignment);
        addTyped<StackView, double>(
            info, "spacing", [](const StackView& s) { return s.spacing(); },
            [](StackView& s, const double& d) {
                s.setSpacing(d);
                return true;
            });
    }
    {
        this->view<ActivityIndicator>("ActivityIndicator");
        ClassInfo& info = *classes.at("ActivityIndicator");
        addEnum(info, "style", kIndicatorStyles, &ActivityIndicator::style, &ActivityIndicator::setStyle);
        addColor(info, "color", &ActivityIndicator::color, &ActivityIndicator::setColor);
        addFlag(info, "hidesWhenStopped", &ActivityIndicator::hidesWhenStopped, &ActivityIndicator::setHidesWhenStopped);
    }
    {
        this->view<PageControl>("PageControl");
        ClassInfo& info = *classes.at("PageControl");
        addTyped<PageControl, int>(
            info, "numberOfPages", [](const PageControl& p) { return p.numberOfPages(); },
            [](PageControl& p, const int& n) {
                p.setNumberOfPages(n);
                return true;
            });
        addFlag(info, "hidesForSinglePage", &PageControl::hidesForSinglePage, &PageControl::setHidesForSinglePage);
        addColor(info, "pageIndicatorTintColor", &PageControl::pageIndicatorTintColor,
                 &PageControl::setPageIndicatorTintColor);
        addColor(info, "currentPageIndicatorTintColor", &PageControl::currentPageIndicatorTintColor,
                 &PageControl::setCurrentPageIndicatorTintColor);
    }
    this->view<ScrollView>("ScrollView");
    this->view<TableViewCell>("TableViewCell");
    this->view<CollectionViewCell>("CollectionViewCell");
    this->view<TableView>("TableView", "ScrollView")
        .prototypes([](TableView& table, const CellPrototype& prototype) {
            table.registerCellFactory(prototype.reuseIdentifier, [make = prototype.make](const std::string&) { return make(); });
        })
        .reference("dataSource", [](TableView& table, const OutletOwner& owner) {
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
