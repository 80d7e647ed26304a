/*
 * Turns JSON nodes into view trees in two stages. `build` walks a node and its children depth
 * first, makes each view through its registered class, sets frame and properties at once, and
 * queues constraints, actions and references. `connectOutlets` and `finish` then look ids up in
 * the map that `build` filled, so they belong after the last `build`. Problems are gathered as
 * texts, and work goes on with the next item. With an empty owner the same path runs as a check:
 * constraints are not activated and nothing is set on an owner.
 */
#include "platform/ui/storyboard/ViewTreeBuilder.h"

#include <cmath>

#include "platform/ui/controls/Control.h"
#include "platform/ui/controls/StackView.h"
#include "platform/ui/storyboard/Storyboard.h"
#include "platform/ui/view/Constraint.h"

namespace ui {
namespace {
using json = nlohmann::json;

// Looks the name up in the table first, then tries it as #RRGGBB or #RRGGBBAA. Anything else gives
// none, which the caller turns into a value that does not fit.
std::optional<Color> namedColor(const std::string& name) {
    // The table holds the functions, not finished colours, so a colour is made at the moment it is
    // asked for.
    static const NameTable<Color (*)()> table{
        {"clear", Color::clear},
        {"black", Color::black},
        {"white", Color::white},
        {"systemBackground", Color::systemBackground},
        {"label", Color::label},
        {"secondaryLabel", Color::secondaryLabel},
        {"tertiaryLabel", Color::tertiaryLabel},
        {"systemBlue", Color::systemBlue},
        {"systemGreen", Color::systemGreen},
        {"systemTeal", Color::systemTeal},
        {"systemIndigo", Color::systemIndigo},
        {"systemRed", Color::systemRed},
        {"systemGray", Color::systemGray},
        {"systemGray3", Color::systemGray3},
        {"systemGray4", Color::systemGray4},
        {"systemGray6", Color::systemGray6},
    };
    if (auto make = valueNamed(table, name)) return (*make)();
    // The length and digit checks come before `std::stoul`, which would throw on a text without
    // digits and would quietly stop at the first bad character. Eight hex digits at most also fit
    // an unsigned long of 32 bits.
    if ((name.size() == 7 || name.size() == 9) && name[0] == '#' &&
        name.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
        const unsigned long value = std::stoul(name.substr(1), nullptr, 16);
        if (name.size() == 7) return Color::rgb(static_cast<unsigned>(value));
        // The last two digits are the alpha. "#11223380" reads as 0x11223380: the shift leaves
        // 0x112233 as the colour, and 0x80 / 255 gives an alpha of about 0.5.
        return Color::rgb(static_cast<unsigned>(value >> 8), static_cast<double>(value & 0xFF) / 255.0);
    }
    return std::nullopt;
}

// Insists on the exact count and on numbers throughout, so callers may index the result up to
// `count` - 1 without further checks.
std::optional<std::vector<double>> numbers(const json& value, std::size_t count) {
    if (!value.is_array() || value.size() != count) return std::nullopt;
    std::vector<double> out;
    for (const auto& v : value) {
        if (!v.is_number()) return std::nullopt;
        out.push_back(v.get<double>());
    }
    return out;
}

// The names allowed after the dot in a constraint item, such as the "leading" of "title.leading".
const NameTable<Attribute> kAttributes{
    {"left", Attribute::left},     {"right", Attribute::right},   {"top", Attribute::top},
    {"bottom", Attribute::bottom}, {"leading", Attribute::leading}, {"trailing", Attribute::trailing},
    {"width", Attribute::width},   {"height", Attribute::height}, {"centerX", Attribute::centerX},
    {"centerY", Attribute::centerY}};

const NameTable<ControlEvent> kEvents{{"touchDown", ControlEvent::touchDown},
                                      {"touchUpInside", ControlEvent::touchUpInside},
                                      {"touchUpOutside", ControlEvent::touchUpOutside},
                                      {"valueChanged", ControlEvent::valueChanged},
                                      {"editingDidBegin", ControlEvent::editingDidBegin},
                                      {"editingChanged", ControlEvent::editingChanged},
                                      {"editingDidEnd", ControlEvent::editingDidEnd},
                                      {"editingDidEndOnExit", ControlEvent::editingDidEndOnExit},
                                      {"primaryActionTriggered", ControlEvent::primaryActionTriggered}};

// Bits, not exclusive choices: `build` joins the listed names with a bitwise or.
const NameTable<unsigned> kMasks{{"flexibleLeftMargin", kFlexibleLeftMargin},   {"flexibleWidth", kFlexibleWidth},
                                 {"flexibleRightMargin", kFlexibleRightMargin}, {"flexibleTopMargin", kFlexibleTopMargin},
                                 {"flexibleHeight", kFlexibleHeight},           {"flexibleBottomMargin", kFlexibleBottomMargin}};

const NameTable<Relation> kRelations{{"==", Relation::equal}, {"<=", Relation::lessOrEqual}, {">=", Relation::greaterOrEqual}};

// Static because `listAt` returns a reference, which has to stay valid after the call.
const json& emptyList() {
    static const json empty = json::array();
    return empty;
}

// A member of an object; null when absent or when `node` is no object.
const json* member(const json& node, const char* key) {
    if (!node.is_object()) return nullptr;
    auto it = node.find(key);
    return it == node.end() ? nullptr : &*it;
}
}  // namespace

// Tries the plain JSON kinds first and then the typed objects. None means the value has no known
// form; whether a converted value suits a given property is decided later by `setValue`.
std::optional<PropertyValue> propertyValueFromJson(const json& value) {
    if (value.is_boolean()) return PropertyValue(value.get<bool>());
    // Has to precede the general number test, which is true for whole numbers too. 12 becomes an
    // int, while 12.0 is stored by the JSON library as floating point and becomes a double.
    if (value.is_number_integer()) return PropertyValue(value.get<int>());
    if (value.is_number()) return PropertyValue(value.get<double>());
    if (value.is_string()) return PropertyValue(value.get<std::string>());
    if (value.is_null()) return PropertyValue(std::optional<Color>());
    if (!value.is_object() || value.size() == 0) return std::nullopt;
    // Colours are handled before the test for a single member below, because a colour may carry
    // "alpha" as a second one.
    if (auto c = value.find("color"); c != value.end() && c->is_string()) {
        auto color = namedColor(c->get<std::string>());
        if (!color) return std::nullopt;
        if (auto a = value.find("alpha"); a != value.end()) {
            // A bad alpha rejects the whole value instead of falling back to the plain colour.
            if (!a->is_number()) return std::nullopt;
            color = color->withAlphaComponent(a->get<double>());
        }
        return PropertyValue(std::optional<Color>(*color));
    }
    if (value.size() != 1) return std::nullopt;
    // A missing key yields a JSON null, which `numbers` refuses because it is no array, so control
    // falls through to the next form. {"size": [10, 20]} stops here, and {"point": [1, 2]} at the
    // line below.
    if (auto n = numbers(value.value("size", json()), 2)) return PropertyValue(Size{(*n)[0], (*n)[1]});
    if (auto n = numbers(value.value("point", json()), 2)) return PropertyValue(Point{(*n)[0], (*n)[1]});
    if (auto n = numbers(value.value("rect", json()), 4)) return PropertyValue(Rect{(*n)[0], (*n)[1], (*n)[2], (*n)[3]});
    return std::nullopt;
}

// An `owner` with neither controller nor view puts the builder in checking mode. `ownerClass` may
// be null; each outlet or action is then reported as missing from class "?".
ViewTreeBuilder::ViewTreeBuilder(std::string place, const ClassInfo* ownerClass, OutletOwner owner)
    : place_(std::move(place)), ownerClass_(ownerClass), owner_(owner) {}

std::string ViewTreeBuilder::textAt(const json& node, const char* key, const std::string& view, const std::string& path,
                                    std::string fallback) {
    const json* value = member(node, key);
    if (value == nullptr) return fallback;
    if (value->is_string()) return value->get<std::string>();
    fault(view, "\"" + std::string(key) + "\" is a text, not " + value->dump(), path + "/" + key);
    return fallback;
}

// Absent and wrong differ here: an absent key gives the fallback, a wrong type gives none.
// `finish` can therefore drop a constraint with a bad number instead of building it with a
// default.
std::optional<double> ViewTreeBuilder::numberAt(const json& node, const char* key, double fallback, const std::string& view,
                                                const std::string& path) {
    const json* value = member(node, key);
    if (value == nullptr) return fallback;
    if (value->is_number()) return value->get<double>();
    fault(view, "\"" + std::string(key) + "\" is a number, not " + value->dump(), path + "/" + key);
    return std::nullopt;
}

// The result refers either into `node` or to the shared empty list, so it must not be used after
// `node` is gone. Callers can loop over it without a null check.
const json& ViewTreeBuilder::listAt(const json& node, const char* key, const std::string& view, const std::string& path) {
    const json* value = member(node, key);
    if (value == nullptr) return emptyList();
    if (value->is_array()) return *value;
    fault(view, "\"" + std::string(key) + "\" is a list, not " + value->dump(), path + "/" + key);
    return emptyList();
}

// For the place "a.json", the view "ok" and the path "/view/frame" the text reads: a.json, view
// "ok": a frame is [x, y, width, height] at /view/frame. An empty view name leaves that part out.
void ViewTreeBuilder::fault(const std::string& view, const std::string& problem, const std::string& path) {
    std::string line = place_;
    if (!view.empty()) line += ", view \"" + view + "\"";
    faults_.push_back(line + ": " + problem + " at " + path);
}

// Calls itself for subviews and arranged subviews, extending `path` on the way down. A child that
// comes back null is left out, while its parent and siblings are still built.
std::shared_ptr<View> ViewTreeBuilder::build(const json& node, const std::string& path, bool top) {
    if (!node.is_object()) {
        fault("", "a view must be an object", path);
        return nullptr;
    }
    const std::string className = textAt(node, "class", "", path, "View");
    const std::string id = textAt(node, "id", className, path);
    // Used in fault texts, and as the reuse identifier when the node gives none, so a view without
    // an id goes by its class name.
    const std::string name = id.empty() ? className : id;
    const ClassInfo* info = ClassRegistry::shared().find(className);
    // A class can be registered without a maker; such a class counts as unknown here. Returning
    // now also skips everything below the node, so faults further down show up after the class is
    // corrected.
    if (info == nullptr || !info->makeView) {
        fault(name, "unknown view class \"" + className + "\"", path + "/class");
        return nullptr;
    }
    auto view = info->makeView(textAt(node, "reuseIdentifier", name, path));
    if (!id.empty()) {
        // A repeated id is reported but does not stop the build. The later view replaces the
        // earlier one in the map, so constraints and outlets resolve to the later one.
        if (ids_.count(id) != 0) fault(name, "the id \"" + id + "\" is used twice", path + "/id");
        ids_[id] = view;
        view->setAccessibilityIdentifier(id);
    }
    // "autoresizing" is read inside this branch, so it has no effect on a view without a frame.
    if (const json* frame = member(node, "frame")) {
        // A malformed frame still counts as a frame: the view gets its mask and is not switched
        // over to placement by constraints.
        if (auto n = numbers(*frame, 4)) {
            view->setFrame({(*n)[0], (*n)[1], (*n)[2], (*n)[3]});
        } else {
            fault(name, "a frame is [x, y, width, height]", path + "/frame");
        }
        unsigned mask = kAutoresizingNone;
        const json& masks = listAt(node, "autoresizing", name, path);
        for (std::size_t i = 0; i < masks.size(); ++i) {
            auto m = masks[i].is_string() ? valueNamed(kMasks, masks[i].get<std::string>()) : std::nullopt;
            if (m) {
                mask |= *m;
            } else {
                fault(name, "unknown autoresizing " + masks[i].dump(), path + "/autoresizing/" + std::to_string(i));
            }
        }
        view->setAutoresizingMask(mask);
    } else if (!top) {
        // Without a frame the view is placed by its constraints.
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    // Properties are set before the children are built, so a property that needs its subviews will
    // not find them yet.
    if (auto props = node.find("properties"); props != node.end()) setProperties(*view, *info, name, *props, path + "/properties");

    const json& subviews = listAt(node, "subviews", name, path);
    for (std::size_t i = 0; i < subviews.size(); ++i) {
        // `build` enters the child's id in the map before it returns, so by the end of the
        // outermost call the ids of the whole tree are known.
        if (auto sub = build(subviews[i], path + "/subviews/" + std::to_string(i))) view->addSubview(sub);
    }
    const json& arranged = listAt(node, "arrangedSubviews", name, path);
    auto* stack = dynamic_cast<StackView*>(view.get());
    // Reported once for the node, not once per child. The loop below then builds none of them, so
    // their ids stay unknown, and constraints that name them are reported too.
    if (!arranged.empty() && stack == nullptr) fault(name, "only a StackView has arranged subviews", path + "/arrangedSubviews");
    for (std::size_t i = 0; stack != nullptr && i < arranged.size(); ++i) {
        if (auto sub = build(arranged[i], path + "/arrangedSubviews/" + std::to_string(i))) stack->addArrangedSubview(sub);
    }
    const json& constraints = listAt(node, "constraints", name, path);
    for (std::size_t i = 0; i < constraints.size(); ++i) {
        // Queued because a constraint may name a sibling or a later branch that has no view yet.
        // The entry holds its own copy of the JSON, so `finish` does not depend on `node` still
        // being there.
        constraints_.push_back({constraints[i], path + "/constraints/" + std::to_string(i)});
    }
    const json& actions = listAt(node, "actions", name, path);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const std::string where = path + "/actions/" + std::to_string(i);
        if (!actions[i].is_object()) {
            fault(name, "an action is an object of event and selector", where);
            continue;
        }
        // The entry shares ownership of the view until `finish` clears the list. Whether the view
        // is a control, and whether event and selector exist, is checked there.
        actions_.push_back({view, name, textAt(actions[i], "event", name, where), textAt(actions[i], "selector", name, where),
                            where});
    }
    const json* refs = member(node, "references");
    if (refs != nullptr && !refs->is_object()) fault(name, "references are an object of names and \"owner\"", path + "/references");
    if (refs != nullptr && refs->is_object()) {
        for (const auto& [key, target] : refs->items()) {
            const std::string where = path + "/references/" + key;
            // The name and the "owner" target are checked right away, so these faults also show
            // without an owner. Setting the reference waits for `finish`.
            const ClassInfo::Reference* reference = info->reference(key);
            if (reference == nullptr) {
                fault(name, "no reference \"" + key + "\" in class " + className, where);
            } else if (target != "owner") {
                fault(name, "a reference points at \"owner\"", where);
            } else {
                // The closure holds `this` and a plain pointer into the class info. The builder
                // must therefore stay at the same address until `finish` has run, and must not be
                // copied or moved with references pending.
                references_.push_back([this, reference, view, name, key, where] {
                    if ((owner_.controller || owner_.view) && !(*reference)(*view, owner_))
                        fault(name, "the owner cannot be the \"" + key + "\"", where);
                });
            }
        }
    }
    if (const json* protos = member(node, "prototypes")) addPrototypes(*view, *info, name, *protos, path + "/prototypes");
    return view;
}

// Sets the properties one by one; a faulty entry is reported and the others still apply. Cells
// made from prototypes pass through here as well.
void ViewTreeBuilder::setProperties(View& view, const ClassInfo& info, const std::string& name, const json& props,
                                    const std::string& path) {
    if (!props.is_object()) {
        fault(name, "properties are an object", path);
        return;
    }
    for (const auto& [key, value] : props.items()) {
        const std::string where = path + "/" + key;
        // Asked before converting, so that a misspelt name and an unsuitable value give different
        // faults.
        if (view.properties().find(key) == nullptr) {
            fault(name, "no property \"" + key + "\" in class " + info.name, where);
            continue;
        }
        auto converted = propertyValueFromJson(value);
        if (!converted || !view.setValue(key, *converted)) {
            fault(name, "the value " + value.dump() + " does not fit the property \"" + key + "\"", where);
        }
    }
}

// Checks each prototype cell and then either builds one as a trial or hands the table a maker for
// later, depending on whether there is an owner.
void ViewTreeBuilder::addPrototypes(View& table, const ClassInfo& info, const std::string& name, const json& list,
                                    const std::string& path) {
    if (!info.takesPrototypes()) {
        fault(name, "class " + info.name + " takes no prototype cells", path);
        return;
    }
    if (!list.is_array()) {
        fault(name, "prototypes are a list", path);
        return;
    }
    // The table's class may inherit its prototype support, so the loop climbs to the nearest class
    // that has `acceptPrototype`. It has no end test of its own and relies on the
    // `takesPrototypes` check above.
    const ClassInfo* tableClass = &info;
    while (!tableClass->acceptPrototype) tableClass = tableClass->base();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json description = list[i];
        const std::string where = path + "/" + std::to_string(i);
        if (!description.is_object()) {
            fault(name, "a prototype cell is an object", where);
            continue;
        }
        const std::string reuse = textAt(description, "reuseIdentifier", name, where);
        const std::string className = textAt(description, "class", name, where, "TableViewCell");
        const ClassInfo* cellClass = ClassRegistry::shared().find(className);
        // No `continue` here: the cell can still be made, so the faults in its content are found
        // in the same pass.
        if (reuse.empty()) fault(name, "a prototype cell needs a reuseIdentifier", where);
        if (cellClass == nullptr || !cellClass->makeView) {
            fault(name, "unknown cell class \"" + className + "\"", where + "/class");
            continue;
        }
        // A local copy lets the maker capture the text instead of `this`. The table may call the
        // maker long after this builder is gone.
        const std::string place = place_;
        // Each cell is built afresh from its prototype; the cell owns its outlets and actions.
        auto make = [place, description, where, cellClass, reuse](std::vector<std::string>* faults) -> std::shared_ptr<TableViewCell> {
            // The registry hands out plain views, so a class that is no cell shows itself only
            // when an object has been made and cast.
            auto cell = std::dynamic_pointer_cast<TableViewCell>(cellClass->makeView(reuse));
            if (!cell) {
                if (faults) faults->push_back(place + ": class " + cellClass->name + " is not a cell at " + where + "/class");
                return nullptr;
            }
            // A builder of its own gives each cell its own id map, so cells of one prototype can
            // repeat ids without clashing. The cell is the owner, and it gets no safe area, so
            // "safeArea" is a fault inside a cell.
            ViewTreeBuilder inner(place + ", cell \"" + reuse + "\"", cellClass, OutletOwner{nullptr, cell.get()});
            // Entered beforehand so that constraints and outlets can name the cell's own content
            // view. A view in the content with the id "contentView" is then reported as a
            // duplicate.
            inner.ids_["contentView"] = cell->contentViewHandle();
            if (const json* props = member(description, "properties"))
                inner.setProperties(*cell, *cellClass, reuse, *props, where + "/properties");
            const json& content = inner.listAt(description, "content", reuse, where);
            for (std::size_t k = 0; k < content.size(); ++k) {
                if (auto v = inner.build(content[k], where + "/content/" + std::to_string(k))) cell->contentView().addSubview(v);
            }
            const json& constraints = inner.listAt(description, "constraints", reuse, where);
            for (std::size_t k = 0; k < constraints.size(); ++k) {
                // The cell's own constraints join the queue directly, as the cell itself does not
                // pass through `build`.
                inner.constraints_.push_back({constraints[k], where + "/constraints/" + std::to_string(k)});
            }
            const json* outlets = member(description, "outlets");
            // Both calls wait until the content is built, because they look up its ids.
            inner.connectOutlets(outlets ? *outlets : json::object(), where + "/outlets");
            inner.finish();
            if (faults) faults->insert(faults->end(), inner.faults_.begin(), inner.faults_.end());
            return cell;
        };
        if (!owner_.controller && !owner_.view) {
            // In checking mode one cell is built and dropped again to collect its faults. This
            // cell is its own owner, so its outlets, constraints and actions are really connected
            // during the trial.
            make(&faults_);
            continue;
        }
        // With an owner, no cell is made here. The table gets a maker that passes null for the
        // fault list, so problems met while making a cell later go unreported; a class that is no
        // cell yields null.
        tableClass->acceptPrototype(table, CellPrototype{reuse, className, [make] { return make(nullptr); }});
    }
}

// "safeArea" is tested before the ids, so a view with that id cannot be reached from a constraint.
// The result is a plain pointer that the caller does not own; null means the fault is already
// recorded.
View* ViewTreeBuilder::resolve(const std::string& item, const std::string& view, const std::string& path) {
    if (item == "safeArea") {
        if (!safeArea_) fault(view, "\"safeArea\" is only known in a scene", path);
        return safeArea_.get();
    }
    auto it = ids_.find(item);
    if (it == ids_.end()) {
        fault(view, "no view with the id \"" + item + "\"", path);
        return nullptr;
    }
    return it->second.get();
}

// Each outlet is checked and set by itself, so one bad entry does not hold up the rest. The ids
// must be known by now, hence the call after `build`.
void ViewTreeBuilder::connectOutlets(const json& outlets, const std::string& path) {
    if (!outlets.is_object()) {
        fault("", "outlets are an object of outlet names and view ids", path);
        return;
    }
    for (const auto& [outletName, target] : outlets.items()) {
        const std::string where = path + "/" + outletName;
        const std::string id = target.is_string() ? target.get<std::string>() : std::string();
        const ClassInfo::Outlet* outlet = ownerClass_ ? ownerClass_->outlet(outletName) : nullptr;
        if (outlet == nullptr) {
            fault(id, "no outlet \"" + outletName + "\" in class " + (ownerClass_ ? ownerClass_->name : "?"), where);
            continue;
        }
        auto it = ids_.find(id);
        if (it == ids_.end()) {
            fault(id, "no view with the id \"" + id + "\" for the outlet \"" + outletName + "\"", where);
            continue;
        }
        // Asked without an owner as well, so a view of the wrong type shows up in checking mode.
        // `set` is then called just when there is an owner to set it on.
        if (!outlet->accepts(*it->second)) {
            fault(id, "the view does not fit the outlet \"" + outletName + "\" of class " + ownerClass_->name, where);
            continue;
        }
        if ((owner_.controller || owner_.view) && !outlet->set(owner_, it->second)) {
            fault(id, "the owner is not a " + ownerClass_->name, where);
        }
    }
}

// Works off the queues in a fixed order: constraints, actions, references. Each constraint must
// pass all its checks before it is created, and a faulty entry is skipped.
void ViewTreeBuilder::finish() {
    std::vector<std::shared_ptr<Constraint>> batch;
    for (const auto& [description, path] : constraints_) {
        if (!description.is_object()) {
            fault("", "a constraint is an object", path);
            continue;
        }
        const std::string first = textAt(description, "first", "", path);
        const auto dot = first.find('.');
        // Without a dot, `find` gives npos and `substr` returns the whole text, so the fault still
        // names what was written. "title.leading" splits into the id "title" and the attribute
        // "leading".
        const std::string firstId = first.substr(0, dot);
        const auto firstAttr = dot == std::string::npos ? std::nullopt : valueNamed(kAttributes, first.substr(dot + 1));
        if (!firstAttr) {
            fault(firstId, "a constraint's first item is \"id.attribute\"", path + "/first");
            continue;
        }
        // A null here does not skip the entry at once: the remaining fields are read first, so
        // their faults are reported in the same run. The test before the constraint is made drops
        // it.
        View* a = resolve(firstId, firstId, path + "/first");
        View* b = nullptr;
        Attribute secondAttr = Attribute::none;
        const std::string second = textAt(description, "second", firstId, path);
        // The second item is optional. {"first": "ok.width", "constant": 44} leaves `b` null and
        // the attribute none, which fixes the width at 44.
        if (!second.empty()) {
            const auto d = second.find('.');
            const auto attr = d == std::string::npos ? std::nullopt : valueNamed(kAttributes, second.substr(d + 1));
            if (!attr) {
                fault(firstId, "a constraint's second item is \"id.attribute\"", path + "/second");
                continue;
            }
            secondAttr = *attr;
            b = resolve(second.substr(0, d), firstId, path + "/second");
            // Needed because a null `b` otherwise means that no second item was given; going on
            // would turn a misspelt id into a constraint with a constant alone.
            if (b == nullptr) continue;
        }
        const auto relation = valueNamed(kRelations, textAt(description, "relation", firstId, path, "=="));
        if (!relation) {
            fault(firstId, "a relation is \"==\", \"<=\" or \">=\"", path + "/relation");
            continue;
        }
        // The default depends on the second item: 1 to follow the other view as it is, 0 when
        // there is none to scale.
        const auto multiplier = numberAt(description, "multiplier", b ? 1.0 : 0.0, firstId, path);
        const auto constant = numberAt(description, "constant", 0.0, firstId, path);
        const auto priority = numberAt(description, "priority", Constraint::kRequired, firstId, path);
        if (a == nullptr || !multiplier || !constant || !priority) continue;
        auto c = std::make_shared<Constraint>(a, *firstAttr, *relation, b, secondAttr, *multiplier, *constant);
        c->setPriority(static_cast<float>(*priority));
        batch.push_back(std::move(c));
    }
    // Activated together, once the whole queue has been read. Without an owner the batch is simply
    // dropped at the end of the function.
    if (owner_.controller || owner_.view) Constraint::activate(batch);

    const bool connect = owner_.controller || owner_.view;
    for (const auto& pending : actions_) {
        auto* control = dynamic_cast<Control*>(pending.control.get());
        const auto event = valueNamed(kEvents, pending.event);
        const ClassInfo::ActionCall* call = ownerClass_ ? ownerClass_->action(pending.selector) : nullptr;
        // The tests form one chain, so an action yields at most one fault here: first the sender,
        // then the event, then the selector. Connecting is the last branch, reached when there is
        // an owner.
        if (control == nullptr) {
            fault(pending.viewName, "only a control sends actions", pending.path);
        } else if (!event) {
            fault(pending.viewName, "unknown event \"" + pending.event + "\"", pending.path + "/event");
        } else if (call == nullptr) {
            fault(pending.viewName,
                  "no action \"" + pending.selector + "\" in class " + (ownerClass_ ? ownerClass_->name : "?"),
                  pending.path + "/selector");
        } else if (connect) {
            // Targets are held weakly, as controls hold theirs.
            std::weak_ptr<ViewController> controller =
                owner_.controller ? owner_.controller->weak_from_this() : std::weak_ptr<ViewController>();
            // `weak_from_this` gives an empty pointer for an object that no shared pointer holds,
            // so the owner must already be shared when `finish` runs, or its actions do nothing. A
            // strong pointer would make a cell and the controls inside it keep each other alive.
            std::weak_ptr<View> view = owner_.view ? owner_.view->weak_from_this() : std::weak_ptr<View>();
            // Takes a copy of the call, so it does not depend on the class info. Locking keeps the
            // owner alive during the call; once the owner is gone, the event is ignored.
            control->addAction(*event, [controller, view, call = *call] {
                auto c = controller.lock();
                auto v = view.lock();
                if (c || v) call(OutletOwner{c.get(), v.get()});
            });
        }
    }
    for (auto& connectReference : references_) connectReference();
    // Emptied so that a second `finish` does not connect the same things twice. The id map and the
    // faults stay, so outlets can still be connected and the faults read afterwards.
    constraints_.clear();
    actions_.clear();
    references_.clear();
}

}  // namespace ui
