#pragma once

#include <functional>
#include <map>
#include <vector>

namespace ui {

// A small simplex solver for layout (the Cassowary method, rebuilt for each pass): the
// required constraints hold, and among the optional ones a higher priority wins over any
// number of lower ones; within one priority the total violation is as small as it can be.
class LinearSolver {
public:
    enum class Op { lessOrEqual, equal, greaterOrEqual };
    struct Term {
        int variable;
        double coefficient;
    };
    // Constraints at this priority or above must hold.
    static constexpr double kRequired = 1000;

    // Adds Σ terms + constant (op) 0 at a priority. A required constraint that conflicts with
    // the required ones added before is refused: returns false and leaves the solver exactly
    // as it was. Optional constraints are always accepted.
    bool add(const std::vector<Term>& terms, double constant, Op op, double priority);
    // The value of an external variable after the additions so far.
    double value(int variable) const;

private:
    enum class Kind { invalid, external, slack, error, dummy };
    struct Symbol {
        long id = 0;
        Kind kind = Kind::invalid;
        bool operator<(const Symbol& o) const { return id < o.id; }
        bool operator==(const Symbol& o) const { return id == o.id; }
        bool valid() const { return kind != Kind::invalid; }
    };
    struct Row {
        double constant = 0;
        std::map<Symbol, double> cells;
        void insert(Symbol s, double coefficient);
        void insert(const Row& row, double coefficient);
        void solveFor(Symbol s);
        void solveFor(Symbol lhs, Symbol rhs);
        double coefficientFor(Symbol s) const;
        void substitute(Symbol s, const Row& row);
        void reverseSign();
    };

    Symbol make(Kind kind) { return {++nextId, kind}; }
    Symbol external(int variable);
    Row rowFor(const std::vector<Term>& terms, double constant);
    Symbol chooseSubject(const Row& row, Symbol marker, Symbol other) const;
    bool enter(Row row, Symbol marker, Symbol other);
    bool addWithArtificialVariable(Row row);
    void substitute(Symbol s, const Row& row);
    // Pivots until no symbol lowers the objectives, compared highest first.
    bool optimize(const std::vector<Row*>& objectives);
    bool optimizeAll();
    static bool lowers(Symbol s, const std::vector<Row*>& objectives);

    long nextId = 0;
    std::map<int, Symbol> externals;
    std::map<Symbol, Row> rows;
    // One objective per optional priority, highest first.
    std::map<double, Row, std::greater<>> objectives;
    Row* artificial = nullptr;
};

}  // namespace ui
