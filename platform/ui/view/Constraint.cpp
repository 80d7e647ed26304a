/*
 * Installs constraints on views and takes them off again. Activation puts a shared pointer in the
 * first view's constraints_ and a raw back pointer in the second view's referencedBy_; setActive()
 * keeps the two lists in step. Edits to the constant or the priority end in changed(), as
 * activation does, which requests layout at both ends.
 */
#include "platform/ui/view/Constraint.h"

#include <algorithm>

#include "platform/ui/view/View.h"

namespace ui {

std::shared_ptr<Constraint> LayoutAnchor::make(Relation relation, const LayoutAnchor* other, double multiplier,
                                               double constant) const {
    // Without another anchor the constraint has a null second view and Attribute::none.
    return std::make_shared<Constraint>(view_, attribute_, relation, other ? other->view() : nullptr,
                                        other ? other->attribute() : Attribute::none, multiplier, constant);
}

Constraint::Constraint(View* first, Attribute firstAttribute, Relation relation, View* second,
                       Attribute secondAttribute, double multiplier, double constant)
    : first_(first),
      firstAttribute_(firstAttribute),
      relation_(relation),
      second_(second),
      secondAttribute_(secondAttribute),
      multiplier_(multiplier),
      constant_(constant) {}

void Constraint::activate(const std::vector<std::shared_ptr<Constraint>>& constraints) {
    for (const auto& c : constraints) c->setActive(true);
}

void Constraint::deactivate(const std::vector<std::shared_ptr<Constraint>>& constraints) {
    for (const auto& c : constraints) c->setActive(false);
}

void Constraint::setActive(bool active) {
    // A repeated activation would otherwise enter the constraint twice in both lists.
    if (active == active_ || first_ == nullptr) return;
    active_ = active;
    changed();
    // The constraint must already be owned by a shared_ptr. On deactivation the view's list may
    // hold the last other reference, so self keeps the object alive until referencedBy_ is cleaned
    // up.
    auto self = shared_from_this();
    auto& list = first_->constraints_;
    if (active) {
        list.push_back(self);
        if (second_ != nullptr) second_->referencedBy_.push_back(this);
    } else {
        list.erase(std::remove(list.begin(), list.end(), self), list.end());
        if (second_ != nullptr) {
            auto& refs = second_->referencedBy_;
            refs.erase(std::remove(refs.begin(), refs.end(), this), refs.end());
        }
    }
}

void Constraint::setConstant(double constant) {
    if (constant == constant_) return;
    constant_ = constant;
    changed();
}

std::shared_ptr<Constraint> Constraint::withPriority(float priority) {
    setPriority(priority);
    return shared_from_this();
}

void Constraint::setPriority(float priority) {
    if (priority == priority_) return;
    priority_ = priority;
    changed();
}

void Constraint::changed() {
    first_->setNeedsLayout();
    if (second_ != nullptr) second_->setNeedsLayout();
}

}  // namespace ui
