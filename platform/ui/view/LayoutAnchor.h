/*
 * Turns two edges, centres or sizes of views into a constraint that relates them. Each relation
 * method hands its relation, the other anchor, a multiplier and a constant to make, and the caller
 * gets the shared constraint back. Passing the anchor class itself as Self gives each axis its own
 * parameter type, so relating a left edge to a top edge does not compile.
 */
#pragma once

#include <memory>

namespace ui {

class View;
class Constraint;

enum class Attribute { left, right, top, bottom, leading, trailing, width, height, centerX, centerY, none };
enum class Relation { lessOrEqual, equal, greaterOrEqual };

// One edge, centre or dimension of a view, for making constraints: first = m · second + c.
class LayoutAnchor {
public:
    LayoutAnchor(View* view, Attribute attribute) : view_(view), attribute_(attribute) {}
    View* view() const { return view_; }
    Attribute attribute() const { return attribute_; }

protected:
    // A null `other` means there is no second anchor; the constant-only methods of DimensionAnchor
    // pass it with multiplier 0.
    std::shared_ptr<Constraint> make(Relation relation, const LayoutAnchor* other, double multiplier,
                                     double constant) const;

private:
    // Not owned: an anchor does not keep its view alive.
    View* view_;
    Attribute attribute_;
};

// Anchors of one axis can only be related to anchors of the same axis.
template <class Self>
class AxisAnchor : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    std::shared_ptr<Constraint> equalTo(const Self& other, double constant = 0) const {
        return make(Relation::equal, &other, 1, constant);
    }
    std::shared_ptr<Constraint> greaterThanOrEqualTo(const Self& other, double constant = 0) const {
        return make(Relation::greaterOrEqual, &other, 1, constant);
    }
    std::shared_ptr<Constraint> lessThanOrEqualTo(const Self& other, double constant = 0) const {
        return make(Relation::lessOrEqual, &other, 1, constant);
    }
};

class XAxisAnchor : public AxisAnchor<XAxisAnchor> {
public:
    using AxisAnchor::AxisAnchor;
};

class YAxisAnchor : public AxisAnchor<YAxisAnchor> {
public:
    using AxisAnchor::AxisAnchor;
};

class DimensionAnchor : public AxisAnchor<DimensionAnchor> {
public:
    using AxisAnchor::AxisAnchor;
    using AxisAnchor::equalTo;
    using AxisAnchor::greaterThanOrEqualTo;
    using AxisAnchor::lessThanOrEqualTo;
    // A fixed size: equalTo(44) on a width gives width = 44.
    std::shared_ptr<Constraint> equalTo(double constant) const { return make(Relation::equal, nullptr, 0, constant); }
    std::shared_ptr<Constraint> greaterThanOrEqualTo(double constant) const {
        return make(Relation::greaterOrEqual, nullptr, 0, constant);
    }
    std::shared_ptr<Constraint> lessThanOrEqualTo(double constant) const {
        return make(Relation::lessOrEqual, nullptr, 0, constant);
    }
    // Both numbers must be given: against a width of 200, (other, 0.5, 8) gives 108, while the
    // two-argument (other, 0.5) adds 0.5 and gives 200.5.
    std::shared_ptr<Constraint> equalTo(const DimensionAnchor& other, double multiplier, double constant) const {
        return make(Relation::equal, &other, multiplier, constant);
    }
};

}  // namespace ui
