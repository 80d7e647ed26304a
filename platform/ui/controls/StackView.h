/*
 * Declares a container that turns a list of views into a chain of constraints. The arranged list
 * and the three layout settings are the input, and the private constraints are derived from them,
 * so a change to the input must be followed by rebuild.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/view/View.h"

namespace ui {

// Lines up its arranged views along an axis with constraints of its own; hidden arranged
// views take no room.
class StackView : public View {
public:
    const PropertyTable& properties() const override;
    enum class Alignment { fill, leading, center, trailing };

    explicit StackView(std::vector<std::shared_ptr<View>> arranged = {});

    LayoutAxis axis() const { return axis_; }
    void setAxis(LayoutAxis axis);
    Alignment alignment() const { return alignment_; }
    void setAlignment(Alignment alignment);
    double spacing() const { return spacing_; }
    void setSpacing(double spacing);
    const std::vector<std::shared_ptr<View>>& arrangedSubviews() const { return arranged_; }
    void addArrangedSubview(std::shared_ptr<View> view);
    void removeArrangedSubview(const View& view);

    void layoutSubviews() override;

private:
    void rebuild();
    LayoutAxis axis_ = LayoutAxis::horizontal;
    Alignment alignment_ = Alignment::fill;
    double spacing_ = 0;
    std::vector<std::shared_ptr<View>> arranged_;
    // The constraints of the last rebuild, kept so the next one can deactivate them.
    std::vector<std::shared_ptr<Constraint>> own_;
    // One flag per arranged view, in the same order, as of the last rebuild.
    std::vector<bool> hiddenAtBuild_;
};

}  // namespace ui
