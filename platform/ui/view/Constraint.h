#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/view/LayoutAnchor.h"
#include "platform/ui/view/View.h"

namespace ui {

// A linear relation between two anchors: first (relation) multiplier · second + constant,
// held at a priority (1000 is required). Activating installs it on its first view.
class Constraint : public std::enable_shared_from_this<Constraint> {
public:
    static constexpr float kRequired = 1000, kDefaultHigh = 750, kDefaultLow = 250;

    Constraint(View* first, Attribute firstAttribute, Relation relation, View* second, Attribute secondAttribute,
               double multiplier, double constant);

    // Activates every constraint of the batch; one layout pass follows for all of them.
    static void activate(const std::vector<std::shared_ptr<Constraint>>& constraints);
    static void deactivate(const std::vector<std::shared_ptr<Constraint>>& constraints);

    bool isActive() const { return active_; }
    void setActive(bool active);
    double constant() const { return constant_; }
    void setConstant(double constant);
    float priority() const { return priority_; }
    // Changes the priority; returns the constraint so it can be set while building a batch.
    std::shared_ptr<Constraint> withPriority(float priority);
    void setPriority(float priority);

    View* firstItem() const { return first_; }
    View* secondItem() const { return second_; }
    Attribute firstAttribute() const { return firstAttribute_; }
    Attribute secondAttribute() const { return secondAttribute_; }
    Relation relation() const { return relation_; }
    double multiplier() const { return multiplier_; }
    std::string identifier;

private:
    friend class View;
    void changed();
    View* first_;
    Attribute firstAttribute_;
    Relation relation_;
    View* second_;
    Attribute secondAttribute_;
    double multiplier_;
    double constant_;
    float priority_ = kRequired;
    bool active_ = false;
};

// A new view laid out by constraints alone, not by its autoresizing mask.
template <class T, class... Args>
std::shared_ptr<T> constrainedView(Args&&... args) {
    auto view = std::make_shared<T>(std::forward<Args>(args)...);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    return view;
}

}  // namespace ui
