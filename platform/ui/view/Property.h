#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Geometry.h"

namespace ui {

class View;

// A value set or read by name, as a storyboard's runtime attributes do.
using PropertyValue = std::variant<bool, int, float, double, std::string, Size, Point, Rect, std::optional<Color>>;

// Number values convert between the numeric alternatives; nothing else converts.
std::optional<double> numberFrom(const PropertyValue& value);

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

private:
    const PropertyTable* base;
    std::map<std::string, std::pair<Getter, Setter>, std::less<>> entries;
};

}  // namespace ui
