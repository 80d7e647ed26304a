/*
 * Converts fonts, images, alignments and numbers between property values or text and their typed
 * forms, and looks up properties by name. Bad text yields an empty optional or a null image, which
 * the setters built in PropertyTable turn into a false result.
 */
#include "platform/ui/view/Property.h"

#include <charconv>
#include <sstream>

namespace ui {

// A bool is not taken as a number, nor is text parsed.
std::optional<double> numberFrom(const PropertyValue& value) {
    if (auto* d = std::get_if<double>(&value)) return *d;
    if (auto* f = std::get_if<float>(&value)) return static_cast<double>(*f);
    if (auto* i = std::get_if<int>(&value)) return static_cast<double>(*i);
    return std::nullopt;
}

namespace {
const NameTable<int> kWeights{{"regular", Font::regular}, {"medium", Font::medium}, {"semibold", Font::semibold},
                              {"bold", Font::bold}};
}  // namespace

std::optional<Font> fontFromText(std::string_view text) {
    std::istringstream in{std::string(text)};
    double size = 0;
    // Kept when the text is a bare "17", since the read below then finds no word to store.
    std::string weight = "regular";
    if (!(in >> size) || size <= 0) return std::nullopt;
    in >> weight;
    auto w = valueNamed(kWeights, weight);
    if (!w) return std::nullopt;
    return Font::system(size, *w);
}

std::string textOf(const Font& font) {
    std::ostringstream out;
    out << font.pointSize();
    // A weight outside the table is left out, so such a font reads back as regular.
    if (auto name = nameOf(kWeights, font.fontWeight()); !name.empty()) out << ' ' << name;
    return out.str();
}

std::shared_ptr<Image> imageFromText(const std::string& name, bool symbol) {
    if (!symbol) return Image::named(name);
    const auto space = name.find(' ');
    if (space == std::string::npos) return Image::systemNamed(name);
    double pointSize = 0;
    const char* end = name.data() + name.size();
    const auto [rest, error] = std::from_chars(name.data() + space + 1, end, pointSize);
    // The number must run to the end of the text: "plus 32" passes, "plus 32pt" gives null.
    if (error != std::errc() || rest != end || pointSize <= 0) return nullptr;
    return Image::systemNamed(name.substr(0, space), pointSize);
}

const NameTable<TextAlignment>& textAlignmentNames() {
    // Static because the accessors made by PropertyTable::named keep a reference to the table.
    static const NameTable<TextAlignment> table{{"natural", TextAlignment::natural}, {"left", TextAlignment::left},
                                                {"center", TextAlignment::center}, {"right", TextAlignment::right}};
    return table;
}

void PropertyTable::add(std::string name, Getter getter, Setter setter) {
    entries[std::move(name)] = {std::move(getter), std::move(setter)};
}

const std::pair<PropertyTable::Getter, PropertyTable::Setter>* PropertyTable::find(std::string_view name) const {
    // Own entries come first, so a class can replace a property of its base.
    if (auto it = entries.find(name); it != entries.end()) return &it->second;
    return base ? base->find(name) : nullptr;
}

}  // namespace ui
