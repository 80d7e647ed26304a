#pragma once

#include <map>
#include <vector>

namespace ui {

// A small simplex solver for layout: minimises the weighted violation of optional linear
// constraints subject to the required ones (the Cassowary method, rebuilt for each pass).
class LinearSolver {
public:
    enum class Op { lessOrEqual, equal, greaterOrEqual };
    struct Term {
        int variable;
        double coefficient;
    };
    static constexpr double kRequired = -1;

    // Adds Σ terms + constant (op) 0 with a weight (kRequired for a hard constraint);
    // returns false, adding nothing, when a required constraint conflicts with earlier ones.
    bool add(const std::vector<Term>& terms, double constant, Op op, double weight);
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
    Symbol chooseSubject(const Row& row, Symbol marker, Symbol other) const;
    bool addWithArtificialVariable(Row row);
    void substitute(Symbol s, const Row& row);
    bool optimize(Row& objective);

    long nextId = 0;
    std::map<int, Symbol> externals;
    std::map<Symbol, Row> rows;
    Row objective;
    Row* artificial = nullptr;
};

}  // namespace ui
