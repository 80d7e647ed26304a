/*
 * Lays out arranged views by making constraints rather than setting frames. A change to the list,
 * axis, alignment or spacing goes through rebuild, which drops the stack's own constraints and
 * makes a new chain from the views that are shown. layoutSubviews compares the hidden flags with
 * those of the last build, to catch views shown or hidden since.
 */
#include "platform/ui/controls/StackView.h"

#include <algorithm>

#include "platform/ui/view/Constraint.h"

namespace ui {
namespace {
// Low enough that every arranged view's own size wins; the stack then hugs the largest one.
constexpr float kHugPriority = 49;
}  // namespace

StackView::StackView(std::vector<std::shared_ptr<View>> arranged) {
    for (auto& v : arranged) addArrangedSubview(std::move(v));
}

void StackView::setAxis(LayoutAxis axis) {
    axis_ = axis;
    rebuild();
}

void StackView::setAlignment(Alignment alignment) {
    alignment_ = alignment;
    rebuild();
}

void StackView::setSpacing(double spacing) {
    spacing_ = spacing;
    rebuild();
}

void StackView::addArrangedSubview(std::shared_ptr<View> view) {
    // Otherwise the view's own frame would be turned into constraints that compete with the
    // stack's.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    arranged_.push_back(view);
    // Added before rebuild, so the view is in the stack's tree when constraints between the two
    // are activated. arranged_ took its copy first because this call moves the pointer.
    addSubview(std::move(view));
    rebuild();
}

void StackView::removeArrangedSubview(const View& view) {
    // Takes the view out of the line only; it isn't removed as a subview here. A view that isn't
    // arranged leaves the list as it was.
    arranged_.erase(std::remove_if(arranged_.begin(), arranged_.end(), [&](const auto& v) { return v.get() == &view; }),
                    arranged_.end());
    rebuild();
}

void StackView::layoutSubviews() {
    // Showing or hiding an arranged view changes the chain.
    std::vector<bool> hidden;
    for (const auto& v : arranged_) hidden.push_back(v->isHidden());
    // rebuild records the flags anew, so the next pass finds them equal and doesn't build again.
    if (hidden != hiddenAtBuild_) rebuild();
}

void StackView::rebuild() {
    // Deactivation needs the old list, so it comes before the clear; otherwise the old chain could
    // stay active beside the new one.
    Constraint::deactivate(own_);
    own_.clear();
    hiddenAtBuild_.clear();
    std::vector<View*> shown;
    for (const auto& v : arranged_) {
        hiddenAtBuild_.push_back(v->isHidden());
        if (!v->isHidden()) shown.push_back(v.get());
    }
    const bool vertical = axis_ == LayoutAxis::vertical;
    View* previous = nullptr;
    for (View* v : shown) {
        if (vertical) {
            // The first view starts at the stack's edge, and each later one follows the view
            // before it by the spacing. A hidden view isn't in the chain, so its spacing goes too.
            own_.push_back(previous ? v->topAnchor().equalTo(previous->bottomAnchor(), spacing_)
                                    : v->topAnchor().equalTo(topAnchor()));
        } else {
            own_.push_back(previous ? v->leadingAnchor().equalTo(previous->trailingAnchor(), spacing_)
                                    : v->leadingAnchor().equalTo(leadingAnchor()));
        }
        previous = v;
        // Across the axis.
        if (vertical) {
            switch (alignment_) {
                case Alignment::fill:
                    own_.push_back(v->leadingAnchor().equalTo(leadingAnchor()));
                    own_.push_back(v->trailingAnchor().equalTo(trailingAnchor()));
                    break;
                case Alignment::leading:
                    own_.push_back(v->leadingAnchor().equalTo(leadingAnchor()));
                    own_.push_back(v->trailingAnchor().lessThanOrEqualTo(trailingAnchor()));
                    break;
                case Alignment::center:
                    own_.push_back(v->centerXAnchor().equalTo(centerXAnchor()));
                    // With the centres equal, holding one edge inside holds the other too, so one
                    // inequality is enough.
                    own_.push_back(v->leadingAnchor().greaterThanOrEqualTo(leadingAnchor()));
                    break;
                case Alignment::trailing:
                    own_.push_back(v->trailingAnchor().equalTo(trailingAnchor()));
                    own_.push_back(v->leadingAnchor().greaterThanOrEqualTo(leadingAnchor()));
                    break;
            }
            // Without fill, the edges only make the stack at least as wide as each view. This weak
            // pull brings it down: with views 80 and 120 wide it settles at 120, as less would
            // break the wider view's edge.
            if (alignment_ != Alignment::fill) own_.push_back(widthAnchor().equalTo(v->widthAnchor())->withPriority(kHugPriority));
        } else {
            switch (alignment_) {
                case Alignment::fill:
                    own_.push_back(v->topAnchor().equalTo(topAnchor()));
                    own_.push_back(v->bottomAnchor().equalTo(bottomAnchor()));
                    break;
                case Alignment::leading:
                    own_.push_back(v->topAnchor().equalTo(topAnchor()));
                    own_.push_back(v->bottomAnchor().lessThanOrEqualTo(bottomAnchor()));
                    break;
                case Alignment::center:
                    own_.push_back(v->centerYAnchor().equalTo(centerYAnchor()));
                    own_.push_back(v->topAnchor().greaterThanOrEqualTo(topAnchor()));
                    break;
                case Alignment::trailing:
                    own_.push_back(v->bottomAnchor().equalTo(bottomAnchor()));
                    own_.push_back(v->topAnchor().greaterThanOrEqualTo(topAnchor()));
                    break;
            }
            if (alignment_ != Alignment::fill) own_.push_back(heightAnchor().equalTo(v->heightAnchor())->withPriority(kHugPriority));
        }
    }
    if (previous) {
        // Tying the last view to the end gives the stack its length: views of 40, 50 and 60 with
        // spacing 10 make 170. With nothing shown, the stack has no constraints of its own.
        own_.push_back(vertical ? previous->bottomAnchor().equalTo(bottomAnchor())
                                : previous->trailingAnchor().equalTo(trailingAnchor()));
    }
    Constraint::activate(own_);
}

namespace {
const NameTable<LayoutAxis> kAxes{{"horizontal", LayoutAxis::horizontal}, {"vertical", LayoutAxis::vertical}};
const NameTable<StackView::Alignment> kAlignments{{"fill", StackView::Alignment::fill},
                                                  {"leading", StackView::Alignment::leading},
                                                  {"center", StackView::Alignment::center},
                                                  {"trailing", StackView::Alignment::trailing}};
}  // namespace

const PropertyTable& StackView::properties() const {
    static const PropertyTable table = [] {
        PropertyTable t(&View::viewProperties());
        t.named<StackView>("axis", kAxes, &StackView::axis, &StackView::setAxis);
        t.named<StackView>("alignment", kAlignments, &StackView::alignment, &StackView::setAlignment);
        t.value<double, StackView>("spacing", &StackView::spacing, &StackView::setSpacing);
        return t;
    }();
    return table;
}

}  // namespace ui
