/*
 * Solves linear equalities and inequalities by the simplex method, with priorities that are
 * compared in order and not added up. Each entry of rows states one basic symbol as a constant
 * plus multiples of non-basic symbols, which count as zero. add() turns a constraint into such a
 * row, enter() picks the symbol it defines and substitutes that everywhere, and optimizeAll() then
 * pivots to shrink the error symbols in objectives, so value() needs only a lookup. Substitution
 * must reach rows, objectives and any active artificial row together, or they would describe
 * different solutions.
 */
#include "platform/ui/solver/LinearSolver.h"

#include <cmath>
#include <limits>

namespace ui {
namespace {
constexpr double kEpsilon = 1e-8;
bool nearZero(double v) { return std::fabs(v) < kEpsilon; }
}  // namespace

void LinearSolver::Row::insert(Symbol s, double coefficient) {
    double& c = cells[s];
    c += coefficient;
    // Cancelled terms are dropped, because other code takes a symbol's presence in cells to mean
    // that it matters.
    if (nearZero(c)) cells.erase(s);
}

void LinearSolver::Row::insert(const Row& row, double coefficient) {
    constant += row.constant * coefficient;
    for (const auto& [s, c] : row.cells) insert(s, c * coefficient);
}

// Reads the row as 0 = constant + cells and rearranges it for s, which must be present. For 0 = 6
// + 2x - 4y, the factor is -0.5 and x = -3 + 2y.
void LinearSolver::Row::solveFor(Symbol s) {
    const double coefficient = -1.0 / cells.at(s);
    cells.erase(s);
    constant *= coefficient;
    for (auto& [sym, c] : cells) c *= coefficient;
}

// Pivots a row that defines lhs into one that defines rhs. From x = 10 - 2s, moving x across gives
// 0 = 10 - 2s - x, then s = 5 - 0.5x.
void LinearSolver::Row::solveFor(Symbol lhs, Symbol rhs) {
    insert(lhs, -1.0);
    solveFor(rhs);
}

double LinearSolver::Row::coefficientFor(Symbol s) const {
    auto it = cells.find(s);
    return it == cells.end() ? 0.0 : it->second;
}

void LinearSolver::Row::substitute(Symbol s, const Row& row) {
    auto it = cells.find(s);
    if (it == cells.end()) return;
    const double coefficient = it->second;
    cells.erase(it);
    insert(row, coefficient);
}

void LinearSolver::Row::reverseSign() {
    constant = -constant;
    for (auto& [s, c] : cells) c = -c;
}

LinearSolver::Symbol LinearSolver::external(int variable) {
    auto it = externals.find(variable);
    if (it != externals.end()) return it->second;
    return externals[variable] = make(Kind::external);
}

LinearSolver::Row LinearSolver::rowFor(const std::vector<Term>& terms, double constant) {
    Row row;
    row.constant = constant;
    for (const auto& term : terms) {
        if (nearZero(term.coefficient)) continue;
        const Symbol s = external(term.variable);
        // A basic variable is replaced by its row, so the new row holds only non-basic symbols, as
        // the tableau requires.
        if (auto it = rows.find(s); it != rows.end()) {
            row.insert(it->second, term.coefficient);
        } else {
            row.insert(s, term.coefficient);
        }
    }
    return row;
}

// The constraint reads terms + constant op 0. Returns false if it conflicts with the required
// rows.
bool LinearSolver::add(const std::vector<Term>& terms, double constant, Op op, double priority) {
    const bool required = priority >= kRequired;
    const long firstId = nextId;
    Row row = rowFor(terms, constant);
    Symbol marker, other;
    if (op != Op::equal) {
        const double coefficient = op == Op::lessOrEqual ? 1.0 : -1.0;
        marker = make(Kind::slack);
        row.insert(marker, coefficient);
        if (!required) {
            other = make(Kind::error);
            // The error has the opposite sign to the slack, so it can absorb a violation: for x <=
            // 10 with x at 12, 0 = 2 + slack - error gives an error of 2.
            row.insert(other, -coefficient);
            objectives[priority].insert(other, 1.0);
        }
    } else if (!required) {
        marker = make(Kind::error);
        other = make(Kind::error);
        // Two non-negative errors cover both directions: a target of 10 met with 13 gives marker 3
        // and other 0.
        row.insert(marker, -1.0);
        row.insert(other, 1.0);
        objectives[priority].insert(marker, 1.0);
        objectives[priority].insert(other, 1.0);
    } else {
        // A dummy is never chosen to enter the basis, which keeps a required equality exact.
        marker = make(Kind::dummy);
        row.insert(marker, 1.0);
    }
    // The row equals zero, so its sign is free. chooseSubject() and the artificial variable both
    // rely on a constant that is not negative.
    if (row.constant < 0) row.reverseSign();

    if (!enter(std::move(row), marker, other)) {
        // Only required rows fail, and enter() has put everything else back.
        std::erase_if(externals, [&](const auto& entry) { return entry.second.id > firstId; });
        nextId = firstId;
        return false;
    }
    optimizeAll();
    return true;
}

// Makes the new row part of the tableau; false when it conflicts with the required rows.
bool LinearSolver::enter(Row row, Symbol marker, Symbol other) {
    Symbol subject = chooseSubject(row, marker, other);
    if (!subject.valid()) {
        bool allDummies = true;
        for (const auto& [s, c] : row.cells) allDummies = allDummies && s.kind == Kind::dummy;
        if (allDummies) {
            // With only dummies left, nothing can make up a difference. After a required x = 3, a
            // required x = 5 reduces to a constant of 2 and is refused, while a repeated x = 3
            // gives 0 and is accepted as redundant.
            if (!nearZero(row.constant)) return false;
            subject = marker;
        }
    }
    if (!subject.valid()) {
        // The artificial variable pivots the tableau before it knows whether the row fits.
        std::map<Symbol, Row> rowsBefore = rows;
        std::map<double, Row, std::greater<>> objectivesBefore = objectives;
        if (addWithArtificialVariable(std::move(row))) return true;
        rows = std::move(rowsBefore);
        objectives = std::move(objectivesBefore);
        return false;
    }
    row.solveFor(subject);
    substitute(subject, row);
    rows[subject] = row;
    return true;
}

// Prefers an external symbol, which may take any sign. Otherwise a new slack or error will do only
// with a negative coefficient, since solving for it then keeps the constant non-negative.
LinearSolver::Symbol LinearSolver::chooseSubject(const Row& row, Symbol marker, Symbol other) const {
    for (const auto& [s, c] : row.cells) {
        if (s.kind == Kind::external) return s;
    }
    if ((marker.kind == Kind::slack || marker.kind == Kind::error) && row.coefficientFor(marker) < 0) return marker;
    if ((other.kind == Kind::slack || other.kind == Kind::error) && row.coefficientFor(other) < 0) return other;
    return {};
}

// Lets a temporary symbol stand for the row's remaining mismatch and minimises it; the row fits
// only if that reaches zero.
bool LinearSolver::addWithArtificialVariable(Row row) {
    const Symbol art = make(Kind::slack);
    rows[art] = row;
    Row artificialRow = row;
    // While this is set, substitute() also updates the temporary objective at each pivot.
    artificial = &artificialRow;
    optimize({&artificialRow});
    artificial = nullptr;
    const bool success = nearZero(artificialRow.constant);
    // The temporary symbol can still be basic, even at zero, so it is pivoted out before its
    // column is erased.
    if (auto it = rows.find(art); it != rows.end()) {
        Row basic = it->second;
        rows.erase(it);
        if (basic.cells.empty()) return success;
        Symbol entering;
        for (const auto& [s, c] : basic.cells) {
            if (s.kind == Kind::slack || s.kind == Kind::error) {
                entering = s;
                break;
            }
        }
        if (!entering.valid()) return false;
        basic.solveFor(art, entering);
        substitute(entering, basic);
        rows[entering] = basic;
    }
    for (auto& [s, r] : rows) r.cells.erase(art);
    for (auto& [priority, objective] : objectives) objective.cells.erase(art);
    return success;
}

void LinearSolver::substitute(Symbol s, const Row& row) {
    for (auto& [basic, r] : rows) r.substitute(s, row);
    for (auto& [priority, objective] : objectives) objective.substitute(s, row);
    if (artificial != nullptr) artificial->substitute(s, row);
}

bool LinearSolver::optimizeAll() {
    std::vector<Row*> levels;
    // The map runs from highest to lowest priority, the order lowers() depends on.
    for (auto& [priority, objective] : objectives) levels.push_back(&objective);
    return optimize(levels);
}

// Whether raising `s` lowers the objectives: the first one it changes, highest first, falls.
// So no number of lower-priority gains buys a higher-priority loss.
bool LinearSolver::lowers(Symbol s, const std::vector<Row*>& objectives) {
    if (s.kind == Kind::dummy) return false;
    for (const Row* objective : objectives) {
        const double c = objective->coefficientFor(s);
        if (!nearZero(c)) return c < 0;
    }
    return false;
}

// Each pass swaps one entering symbol with one leaving the basis. Returns true once no symbol
// improves the levels.
bool LinearSolver::optimize(const std::vector<Row*>& levels) {
    for (int guard = 0; guard < 10000; ++guard) {
        // The lowest-numbered symbol that improves (Bland's rule, so pivots never cycle): each
        // such symbol appears in some objective, whose cells are in symbol order.
        Symbol entering;
        for (const Row* level : levels) {
            for (const auto& [s, c] : level->cells) {
                // Later cells have higher symbols, so this level can't beat the one already found.
                if (entering.valid() && !(s < entering)) break;
                if (lowers(s, levels)) {
                    entering = s;
                    break;
                }
            }
        }
        if (!entering.valid()) return true;
        double best = std::numeric_limits<double>::max();
        auto leaving = rows.end();
        for (auto it = rows.begin(); it != rows.end(); ++it) {
            // External symbols may go negative, so they set no limit on the entering symbol.
            if (it->first.kind == Kind::external) continue;
            const double temp = it->second.coefficientFor(entering);
            if (temp < 0) {
                const double ratio = -it->second.constant / temp;
                // The smallest ratio is the first row to reach zero. With a = 6 - 2e and b = 4 - e
                // the ratios are 3 and 4, so a leaves and b stays at 1; choosing b would drive a
                // to -2. On a tie the earlier symbol stays chosen.
                if (ratio < best) {
                    best = ratio;
                    leaving = it;
                }
            }
        }
        if (leaving == rows.end()) return false;  // unbounded: cannot happen with bounded weights
        const Symbol leavingSymbol = leaving->first;
        Row row = leaving->second;
        rows.erase(leaving);
        row.solveFor(leavingSymbol, entering);
        substitute(entering, row);
        rows[entering] = row;
    }
    return false;
}

double LinearSolver::value(int variable) const {
    auto e = externals.find(variable);
    if (e == externals.end()) return 0;
    auto r = rows.find(e->second);
    // A variable without a row is non-basic and therefore zero, the same answer as for an unknown
    // one.
    return r == rows.end() ? 0 : r->second.constant;
}

}  // namespace ui
