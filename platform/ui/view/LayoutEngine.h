#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {

class View;

// The layout pass of one tree: solves the active constraints (with intrinsic sizes) for the
// views laid out by constraints, then runs layoutSubviews where asked, until nothing moves.
class LayoutEngine {
public:
    static void layoutIfNeeded(View& root);
    // Runs the pass even when nothing asked for one.
    static void layout(View& root);
    // Forgets the solutions kept for constraint sets seen before.
    static void clearCache();

private:
    friend class LayoutSystem;
    static const std::vector<double>& solution(const std::vector<double>& signature,
                                               const std::function<std::vector<double>()>& solve);
    static void solve(View& root, std::vector<std::string>& broken);
    static bool runLayoutSubviews(View& view);
};

}  // namespace ui
