#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Geometry.h"
#include "platform/ui/graphics/Image.h"
#include "platform/ui/graphics/TextLayout.h"

namespace ui {

class View;

// A value set or read by name, as a storyboard's runtime attributes do.
using PropertyValue = std::variant<bool, int, float, double, std::string, Size, Point, Rect, std::optional<Color>>;

// Number values convert between the numeric alternatives; nothing else converts.
std::optional<double> numberFrom(const PropertyValue& value);

// A value of type T, by the one set of rules every property follows: double and float take
// any number, int a whole one, everything else exactly its own alternative.
template <class T>
std::optional<T> typedFrom(const PropertyValue& value) {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
        auto n = numberFrom(value);
        return n ? std::optional<T>(static_cast<T>(*n)) : std::nullopt;
    } else if constexpr (std::is_same_v<T, int>) {
        auto n = numberFrom(value);
        return n && *n == static_cast<double>(static_cast<int>(*n)) ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
    } else {
        auto* typed = std::get_if<T>(&value);
        return typed ? std::optional<T>(*typed) : std::nullopt;
    }
}

// An image by name, a symbol's name with its point size after a space if it has one
// ("plus.circle.fill 32"); null when there is no such image.
std::shared_ptr<Image> imageFromText(const std::string& name, bool symbol);

// A font as text: "17" or "17 semibold".
std::optional<Font> fontFromText(std::string_view text);
std::string textOf(const Font& font);

// Names for the values of an enumeration (or any value), as storyboards and properties spell
// them; one helper reads and writes every such table.
template <class T>
using NameTable = std::vector<std::pair<std::string_view, T>>;

template <class T>
std::optional<T> valueNamed(const NameTable<T>& table, std::string_view name) {
    for (const auto& [n, value] : table) {
        if (n == name) return value;
    }
    return std::nullopt;
}

template <class T>
std::string nameOf(const NameTable<T>& table, const T& value) {
    for (const auto& [n, v] : table) {
        if (v == value) return std::string(n);
    }
    return {};
}

// The names of the text alignments, for the classes that have one.
const NameTable<TextAlignment>& textAlignmentNames();

// The properties of one view class, keyed by name; each class has one table that extends
// its base class's table.
class PropertyTable {
public:
    using Getter = std::function<PropertyValue(const View&)>;
    // Returns false when the value has the wrong type.
    using Setter = std::function<bool(View&, const PropertyValue&)>;

    explicit PropertyTable(const PropertyTable* base = nullptr) : base(base) {}
    void add(std::string name, Getter getter, Setter setter);
    const std::pair<Getter, Setter>* find(std::string_view name) const;

    // A property of class V read and written as a T (see typedFrom). A colour setter that
    // takes no null refuses one.
    template <class T, class V, class Get, class Set>
    void value(std::string name, Get get, Set set) {
        add(
            std::move(name), [get](const View& v) { return PropertyValue(T(std::invoke(get, static_cast<const V&>(v)))); },
            [set](View& v, const PropertyValue& value) {
                auto typed = typedFrom<T>(value);
                if (!typed) return false;
                if constexpr (std::is_same_v<T, std::optional<Color>> && !std::is_invocable_v<Set, V&, std::optional<Color>>) {
                    if (!*typed) return false;
                    std::invoke(set, static_cast<V&>(v), **typed);
                } else {
                    std::invoke(set, static_cast<V&>(v), *typed);
                }
                return true;
            });
    }
    // An enumeration, read and written by the names in `table`.
    template <class V, class E, class Get, class Set>
    void named(std::string name, const NameTable<E>& table, Get get, Set set) {
        add(
            std::move(name), [&table, get](const View& v) { return PropertyValue(nameOf(table, std::invoke(get, static_cast<const V&>(v)))); },
            [&table, set](View& v, const PropertyValue& value) {
                auto* text = std::get_if<std::string>(&value);
                auto e = text ? valueNamed(table, *text) : std::nullopt;
                if (e) std::invoke(set, static_cast<V&>(v), *e);
                return e.has_value();
            });
    }
    // A font, read and written as text ("17 semibold").
    template <class V, class Get, class Set>
    void font(std::string name, Get get, Set set) {
        add(
            std::move(name), [get](const View& v) { return PropertyValue(textOf(std::invoke(get, static_cast<const V&>(v)))); },
            [set](View& v, const PropertyValue& value) {
                auto* text = std::get_if<std::string>(&value);
                auto f = text ? fontFromText(*text) : std::nullopt;
                if (f) std::invoke(set, static_cast<V&>(v), *f);
                return f.has_value();
            });
    }
    // "image" and "systemImage": a named image or symbol, written only (see imageFromText).
    template <class V, class Set>
    void images(Set set) {
        for (const bool symbol : {false, true}) {
            add(
                symbol ? "systemImage" : "image", [](const View&) { return PropertyValue(std::string()); },
                [symbol, set](View& v, const PropertyValue& value) {
                    auto* name = std::get_if<std::string>(&value);
                    auto image = name ? imageFromText(*name, symbol) : nullptr;
                    if (image) std::invoke(set, static_cast<V&>(v), image);
                    return image != nullptr;
                });
        }
    }

private:
    const PropertyTable* base;
    std::map<std::string, std::pair<Getter, Setter>, std::less<>> entries;
};

}  // namespace ui
