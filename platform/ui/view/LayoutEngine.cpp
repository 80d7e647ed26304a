#include "platform/ui/view/LayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <unordered_map>

#include "platform/core/Console.h"
#include "platform/ui/solver/LinearSolver.h"
#include "platform/ui/view/Constraint.h"
#include "platform/ui/view/View.h"

namespace ui {
namespace {

// X, Y, width and height of a view laid out by constraints, in root coordinates.
enum Slot { kX = 0, kY = 1, kW = 2, kH = 3 };

struct Linear {
    std::vector<LinearSolver::Term> terms;
    double constant = 0;
};

// One row for the solver, and what it came from: a constraint, or a view's intrinsic size.
struct Row {
    Linear linear;
    LinearSolver::Op op;
    float priority;
    const Constraint* constraint = nullptr;
    const View* sizedView = nullptr;
};

struct Component {
    std::vector<double> signature;
    std::unordered_map<int, int> local;
    std::vector<int> globals;
    std::vector<const Row*> rows;
};

struct SignatureHash {
    std::size_t operator()(const std::vector<double>& v) const {
        std::size_t h = v.size();
        for (double d : v) h = h * 1099511628211ull ^ std::hash<double>()(d);
        return h;
    }
};

// Solutions by the rows that produced them: the same rows always give the same frames, so an
// unchanged tree, or a list of cells alike, is solved once.
std::unordered_map<std::vector<double>, std::vector<double>, SignatureHash>& solutions() {
    static std::unordered_map<std::vector<double>, std::vector<double>, SignatureHash> cache;
    return cache;
}
constexpr std::size_t kSolutionCacheSize = 2048;

}  // namespace

class LayoutSystem {
public:
    explicit LayoutSystem(View& root) : root(root) {}

    void collect(View& view) {
        for (const auto& c : view.constraints()) {
            if (c->secondItem() != nullptr && &c->secondItem()->rootView() != &root) continue;
            constraints.push_back(c.get());
            addVariable(c->firstItem());
            if (c->secondItem() != nullptr) addVariable(c->secondItem());
        }
        for (const auto& sub : view.subviews()) collect(*sub);
    }

    bool empty() const { return variables.empty(); }

    // Runs the solver; returns whether a view whose height follows its width got a new width.
    // Names the rows the solver had to refuse in `broken`.
    bool solve(std::vector<std::string>& broken) {
        std::vector<Row> rows = constraintRows();
        intrinsicSizeRows(rows);
        // Rows of higher priority first, so a required row refused is the later of a conflict.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.priority > b.priority; });
        values.assign(order.size() * 4, 0);
        for (auto& [rootVariable, component] : components(rows)) solveComponent(component, broken);
        return widthsChanged();
    }

    // The views whose heights still follow a width that changed in the last solve.
    std::vector<const View*> unsettled() const { return changedWidths; }

    void apply() {
        for (View* v : order) {
            const int base = variables.at(v) * 4;
            const double x = values[static_cast<std::size_t>(base + kX)], y = values[static_cast<std::size_t>(base + kY)];
            double px = 0, py = 0;
            if (View* s = v->superview()) {
                px = absolute(s, kX) - s->bounds().x;
                py = absolute(s, kY) - s->bounds().y;
            }
            v->setFrame({x - px, y - py, values[static_cast<std::size_t>(base + kW)],
                         values[static_cast<std::size_t>(base + kH)]});
        }
    }

private:
    std::vector<Row> constraintRows() {
        std::vector<Row> rows;
        for (const Constraint* c : constraints) {
            Linear row = anchor(c->firstItem(), c->firstAttribute());
            if (c->secondItem() != nullptr) {
                const Linear second = anchor(c->secondItem(), c->secondAttribute());
                for (auto t : second.terms) row.terms.push_back({t.variable, -c->multiplier() * t.coefficient});
                row.constant -= c->multiplier() * second.constant;
            }
            row.constant -= c->constant();
            const auto op = c->relation() == Relation::equal          ? LinearSolver::Op::equal
                            : c->relation() == Relation::lessOrEqual ? LinearSolver::Op::lessOrEqual
                                                                      : LinearSolver::Op::greaterOrEqual;
            rows.push_back({row, op, c->priority(), c, nullptr});
        }
        return rows;
    }

    // Each intrinsic dimension as two rows: no smaller (compression resistance) and no larger
    // (hugging), at the view's own priorities.
    void intrinsicSizeRows(std::vector<Row>& rows) {
        for (View* v : order) {
            const int base = variables.at(v) * 4;
            const Size size = v->intrinsicContentSize(v->layoutWidth_);
            intrinsicHeight[v] = size.height;
            auto add = [&](int slot, double value, LayoutAxis axis) {
                if (value < 0) return;
                Linear l{{{base + slot, 1}}, -value};
                rows.push_back({l, LinearSolver::Op::greaterOrEqual, v->contentCompressionResistancePriority(axis), nullptr, v});
                rows.push_back({l, LinearSolver::Op::lessOrEqual, v->contentHuggingPriority(axis), nullptr, v});
            };
            add(kW, size.width, LayoutAxis::horizontal);
            add(kH, size.height, LayoutAxis::vertical);
        }
    }

    // Rows that share no variable are solved apart; each such component's variables are
    // numbered from 0 in order of appearance, and its rows make the key of its cached solution.
    std::unordered_map<int, Component> components(const std::vector<Row>& rows) const {
        std::vector<int> parent(order.size() * 4);
        std::iota(parent.begin(), parent.end(), 0);
        auto find = [&](int v) {
            while (parent[v] != v) v = parent[v] = parent[parent[v]];
            return v;
        };
        for (const Row& r : rows) {
            for (std::size_t i = 1; i < r.linear.terms.size(); ++i) {
                parent[find(r.linear.terms[i].variable)] = find(r.linear.terms[0].variable);
            }
        }
        std::unordered_map<int, Component> found;
        for (const Row& r : rows) {
            if (r.linear.terms.empty()) continue;
            Component& c = found[find(r.linear.terms[0].variable)];
            c.signature.push_back(static_cast<double>(r.op));
            c.signature.push_back(r.priority);
            c.signature.push_back(r.linear.constant);
            c.signature.push_back(static_cast<double>(r.linear.terms.size()));
            for (const auto& t : r.linear.terms) {
                auto [it, added] = c.local.try_emplace(t.variable, static_cast<int>(c.local.size()));
                if (added) c.globals.push_back(t.variable);
                c.signature.push_back(it->second);
                c.signature.push_back(t.coefficient);
            }
            c.rows.push_back(&r);
        }
        return found;
    }

    void solveComponent(const Component& c, std::vector<std::string>& broken) {
        const std::vector<double>& solution = LayoutEngine::solution(c.signature, [&] {
            LinearSolver solver;
            for (const Row* r : c.rows) {
                std::vector<LinearSolver::Term> terms;
                for (const auto& t : r->linear.terms) terms.push_back({c.local.at(t.variable), t.coefficient});
                if (!solver.add(terms, r->linear.constant, r->op, r->priority)) broken.push_back(describe(*r));
            }
            std::vector<double> result;
            for (std::size_t i = 0; i < c.globals.size(); ++i) {
                result.push_back(std::round(solver.value(static_cast<int>(i)) * 1e6) / 1e6);
            }
            return result;
        });
        for (std::size_t i = 0; i < c.globals.size(); ++i) values[static_cast<std::size_t>(c.globals[i])] = solution[i];
    }

    // Gives every view its solved width for its next intrinsic size; true when some height
    // follows the new width, so the rows are out of date.
    bool widthsChanged() {
        changedWidths.clear();
        for (View* v : order) {
            const double width = values[static_cast<std::size_t>(variables.at(v) * 4 + kW)];
            if (width == v->layoutWidth_) continue;
            const double previous = intrinsicHeight[v];
            const double next = v->intrinsicContentSize(width).height;
            v->layoutWidth_ = width;
            if (next != previous) changedWidths.push_back(v);
        }
        return !changedWidths.empty();
    }

    // A constraint's identifier, else what it relates.
    static std::string describe(const Row& r) {
        if (r.constraint != nullptr) {
            if (!r.constraint->identifier.empty()) return r.constraint->identifier;
            const Constraint& c = *r.constraint;
            std::string text = anchorText(c.firstItem(), c.firstAttribute()) + " " + relationText(c.relation()) + " ";
            if (c.secondItem() != nullptr) {
                if (c.multiplier() != 1) text += formatNumber(c.multiplier()) + " * ";
                text += anchorText(c.secondItem(), c.secondAttribute()) + (c.constant() < 0 ? " - " : " + ");
                return text + formatNumber(std::fabs(c.constant()));
            }
            return text + formatNumber(c.constant());
        }
        return name(r.sizedView) + (r.op == LinearSolver::Op::greaterOrEqual ? " compression resistance" : " hugging");
    }

    static std::string name(const View* v) {
        return v->accessibilityIdentifier().empty() ? "view" : v->accessibilityIdentifier();
    }

    static std::string anchorText(const View* v, Attribute a) {
        static const char* const names[] = {"left",     "right", "top",    "bottom",  "leading", "trailing",
                                            "width",    "height", "centerX", "centerY", "none"};
        return name(v) + "." + names[static_cast<int>(a)];
    }

    static std::string relationText(Relation r) {
        return r == Relation::equal ? "==" : r == Relation::lessOrEqual ? "<=" : ">=";
    }

    static std::string formatNumber(double v) {
        std::string text = std::to_string(v);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    }

    void addVariable(View* v) {
        if (v->translatesAutoresizingMaskIntoConstraints() || variables.count(v)) return;
        variables[v] = static_cast<int>(order.size());
        order.push_back(v);
    }

    // The root-coordinate position of a view's edge (kX or kY) as solved or as it stands.
    double absolute(View* v, int slot) {
        if (auto it = variables.find(v); it != variables.end()) return values[static_cast<std::size_t>(it->second * 4 + slot)];
        if (v->superview() == nullptr) return 0;
        const Rect f = untransformedFrame(*v);
        View* s = v->superview();
        return absolute(s, slot) + (slot == kX ? f.x - s->bounds().x : f.y - s->bounds().y);
    }

    static Rect untransformedFrame(const View& v) {
        const Point c = v.center();
        const Rect b = v.bounds();
        return {c.x - b.width / 2, c.y - b.height / 2, b.width, b.height};
    }

    // An edge of a view as a linear expression: variables for views laid out by constraints,
    // constants (relative to the nearest such ancestor) for the others.
    Linear origin(View* v, int slot) {
        if (auto it = variables.find(v); it != variables.end()) return {{{it->second * 4 + slot, 1}}, 0};
        if (v->superview() == nullptr) return {};
        View* s = v->superview();
        Linear l = origin(s, slot);
        const Rect f = untransformedFrame(*v);
        l.constant += slot == kX ? f.x - s->bounds().x : f.y - s->bounds().y;
        return l;
    }

    Linear length(View* v, int slot) {
        if (auto it = variables.find(v); it != variables.end()) return {{{it->second * 4 + slot, 1}}, 0};
        return {{}, slot == kW ? v->bounds().width : v->bounds().height};
    }

    Linear anchor(View* v, Attribute a) {
        auto sum = [](Linear l, const Linear& r, double k) {
            for (auto t : r.terms) l.terms.push_back({t.variable, t.coefficient * k});
            l.constant += r.constant * k;
            return l;
        };
        switch (a) {
            case Attribute::left:
            case Attribute::leading: return origin(v, kX);
            case Attribute::right:
            case Attribute::trailing: return sum(origin(v, kX), length(v, kW), 1);
            case Attribute::centerX: return sum(origin(v, kX), length(v, kW), 0.5);
            case Attribute::width: return length(v, kW);
            case Attribute::top: return origin(v, kY);
            case Attribute::bottom: return sum(origin(v, kY), length(v, kH), 1);
            case Attribute::centerY: return sum(origin(v, kY), length(v, kH), 0.5);
            case Attribute::height: return length(v, kH);
            case Attribute::none: break;
        }
        return {};
    }

    View& root;
    std::vector<const Constraint*> constraints;
    std::unordered_map<View*, int> variables;
    std::vector<View*> order;
    std::unordered_map<View*, double> intrinsicHeight;
    std::vector<const View*> changedWidths;
    std::vector<double> values;
};

bool LayoutEngine::runLayoutSubviews(View& view) {
    bool ran = false;
    if (view.needsLayout_) {
        view.needsLayout_ = false;
        view.layoutSubviews();
        ran = true;
    }
    // Copy: layoutSubviews may add or remove subviews.
    const auto subviews = view.subviews();
    for (const auto& sub : subviews) ran = runLayoutSubviews(*sub) || ran;
    return ran;
}

const std::vector<double>& LayoutEngine::solution(const std::vector<double>& signature,
                                                  const std::function<std::vector<double>()>& solve) {
    auto& cache = solutions();
    if (auto it = cache.find(signature); it != cache.end()) return it->second;
    if (cache.size() >= kSolutionCacheSize) cache.clear();
    return cache.emplace(signature, solve()).first->second;
}

void LayoutEngine::clearCache() { solutions().clear(); }

void LayoutEngine::layoutIfNeeded(View& root) {
    if (root.needsLayout()) layout(root);
}

namespace {

constexpr int kLayoutRounds = 4, kWidthPasses = 3;

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

std::string name(const View& v) { return v.accessibilityIdentifier().empty() ? "view" : v.accessibilityIdentifier(); }

// The identifiers of the views in `root`'s tree that still ask for a layout. Every request
// marks the root too, so the root is named only when no other view asks.
std::vector<std::string> stillAsking(View& root) {
    std::vector<std::string> names;
    std::vector<View*> stack;
    for (const auto& s : root.subviews()) stack.push_back(s.get());
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        if (v->needsLayout()) names.push_back(name(*v));
        for (const auto& s : v->subviews()) stack.push_back(s.get());
    }
    if (names.empty() && root.needsLayout()) names.push_back(name(root));
    return names;
}

}  // namespace

void LayoutEngine::layout(View& root) {
    std::vector<std::string> broken;
    // Each round may give containers new sizes that their own subviews' constraints follow.
    bool settled = false;
    for (int round = 0; round < kLayoutRounds && !settled; ++round) {
        solve(root, broken);
        root.needsLayout_ = true;
        settled = !runLayoutSubviews(root) || stillAsking(root).empty();
    }
    if (!settled) {
        core::Console::print("⚠️ Layout did not settle after " + std::to_string(kLayoutRounds) +
                             " rounds; still asking for layout: " + joined(stillAsking(root)));
    }
    root.needsLayout_ = false;
    if (!broken.empty()) {
        // Each conflict once, however many rounds met it.
        std::vector<std::string> names;
        for (const auto& b : broken) {
            if (std::find(names.begin(), names.end(), b) == names.end()) names.push_back(b);
        }
        core::Console::print("⚠️ Unable to simultaneously satisfy constraints. Will attempt to recover by breaking: " +
                             joined(names));
    }
}

void LayoutEngine::solve(View& root, std::vector<std::string>& broken) {
    LayoutSystem system(root);
    system.collect(root);
    if (system.empty()) return;
    // A height that follows a width needs the width solved first, then the rows again.
    bool changed = system.solve(broken);
    for (int pass = 1; pass < kWidthPasses && changed; ++pass) changed = system.solve(broken);
    if (changed) {
        std::vector<std::string> names;
        for (const View* v : system.unsettled()) names.push_back(name(*v));
        core::Console::print("⚠️ Layout did not settle after " + std::to_string(kWidthPasses) +
                             " passes; heights still follow new widths: " + joined(names));
    }
    system.apply();
}

}  // namespace ui
