#include "platform/ui/view/Property.h"

namespace ui {

std::optional<double> numberFrom(const PropertyValue& value) {
    if (auto* d = std::get_if<double>(&value)) return *d;
    if (auto* f = std::get_if<float>(&value)) return static_cast<double>(*f);
    if (auto* i = std::get_if<int>(&value)) return static_cast<double>(*i);
    return std::nullopt;
}

void PropertyTable::add(std::string name, Getter getter, Setter setter) {
    entries[std::move(name)] = {std::move(getter), std::move(setter)};
}

const std::pair<PropertyTable::Getter, PropertyTable::Setter>* PropertyTable::find(std::string_view name) const {
    if (auto it = entries.find(name); it != entries.end()) return &it->second;
    return base ? base->find(name) : nullptr;
}

}  // namespace ui
