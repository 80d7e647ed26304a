// The constraint solver on its own: refusals that leave it untouched, and priorities that
// decide strictly from highest to lowest.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/solver/LinearSolver.h"

using ui::LinearSolver;
using Op = LinearSolver::Op;

namespace {

// Variables are plain integers to the solver; these two are also the keys of the expected values.
constexpr int x = 0, y = 1;
constexpr double kRequired = LinearSolver::kRequired;

// Σ terms + constant (op) 0 at a priority, and whether the solver should take it.
struct Step {
    std::vector<LinearSolver::Term> terms;
    // The constant stands on the left of the relation, so "x at least 10" is written x - 10 >= 0
    // with a constant of -10. That is why the helpers below negate their value.
    double constant;
    Op op;
    double priority;
    bool accepted = true;
};

// The last argument is what add() is expected to return, not something the solver is told.
Step atLeast(int v, double value, double priority = kRequired, bool accepted = true) {
    return {{{v, 1}}, -value, Op::greaterOrEqual, priority, accepted};
}
Step atMost(int v, double value, double priority = kRequired, bool accepted = true) {
    return {{{v, 1}}, -value, Op::lessOrEqual, priority, accepted};
}
Step equals(int v, double value, double priority = kRequired, bool accepted = true) {
    return {{{v, 1}}, -value, Op::equal, priority, accepted};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    // Only the variables listed here are checked after the last step.
    std::map<int, double> values;
};

}  // namespace

// In the pivot case x + y = 100 and x >= 60 leave y at most 40, so y >= 50 is refused; the later
// wish for x = 70 then gives y = 30.
TEST(LinearSolver, SolvesRequiredFirstThenEachPriorityOverAllLowerOnes) {
    // Priorities are not weights to be summed: one wish at 500 beats three at 490. Within a single
    // priority the violations do add up: for two wishes at 0 and one at 100, x = 0 misses by 100
    // in total and x = 100 by 200, so 0 wins.
    const Case cases[] = {
        {"a refused required constraint leaves the accepted one holding",
         {atLeast(x, 10), atMost(x, 5, kRequired, false)},
         {{x, 10}}},
        {"after a refusal the solver goes on as if it had never seen the row",
         {atLeast(x, 10), atMost(x, 5, kRequired, false), atMost(x, 12), equals(x, 20, 500)},
         {{x, 12}}},
        {"a refusal after pivots on two variables",
         {{{{x, 1}, {y, 1}}, -100, Op::equal, kRequired}, atLeast(x, 60), atLeast(y, 50, kRequired, false),
          equals(x, 70, 250)},
         {{x, 70}, {y, 30}}},
        {"a refused equality through another variable",
         {equals(x, 10), {{{y, 1}, {x, -1}}, -5, Op::equal, kRequired}, equals(y, 20, kRequired, false)},
         {{x, 10}, {y, 15}}},
        {"a repeated required equality is taken, a different one refused",
         {equals(x, 10), equals(x, 10), equals(x, 11, kRequired, false)},
         {{x, 10}}},
        {"required beats the highest optional",
         {equals(x, 100, 999), atMost(x, 10)},
         {{x, 10}}},
        {"one at 500 outweighs three at 490",
         {equals(x, 100, 500), equals(x, 0, 490), equals(x, 0, 490), equals(x, 0, 490)},
         {{x, 100}}},
        {"one at 750 outweighs ten at 250",
         {atMost(x, 50, 750), atLeast(x, 100, 250), atLeast(x, 100, 250), atLeast(x, 100, 250), atLeast(x, 100, 250),
          atLeast(x, 100, 250), atLeast(x, 100, 250), atLeast(x, 100, 250), atLeast(x, 100, 250), atLeast(x, 100, 250),
          atLeast(x, 100, 250)},
         {{x, 50}}},
        {"within one priority the smaller total violation wins",
         {equals(x, 0, 500), equals(x, 0, 500), equals(x, 100, 500)},
         {{x, 0}}},
        {"each priority decides only what the higher ones left open",
         {equals(x, 10, 300), equals(x, 20, 200), {{{y, 1}, {x, -1}}, 0, Op::equal, 100}, equals(y, 5, 50)},
         {{x, 10}, {y, 10}}},
        {"a lower priority still acts where the higher ones are satisfied",
         {atMost(x, 50, 750), equals(x, 30, 250)},
         {{x, 30}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second solver gets only the rows expected to be accepted and serves as the reference
        // for a solver that never met a refusal.
        LinearSolver solver, acceptedOnly;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            // Steps go in one at a time and in order, because whether a required row is refused
            // depends on the rows taken before it. In these cases only required rows are ever
            // refused.
            EXPECT_EQ(solver.add(s.terms, s.constant, s.op, s.priority), s.accepted) << "step " << i;
            if (s.accepted) acceptedOnly.add(s.terms, s.constant, s.op, s.priority);
        }
        // Read after all steps, so a trace left by a refusal in the middle would have had later
        // rows to disturb.
        for (const auto& [variable, value] : c.values) {
            EXPECT_NEAR(solver.value(variable), value, 1e-9) << "variable " << variable;
            // A refused row leaves nothing behind: the same as never adding it.
            EXPECT_NEAR(solver.value(variable), acceptedOnly.value(variable), 1e-9) << "variable " << variable;
        }
    }
}
