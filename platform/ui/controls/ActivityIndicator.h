/*
 * Declares a spinner view that is sized by its style and keeps just a start time and a few flags
 * as its animation state.
 */
#pragma once

#include "platform/ui/view/View.h"

namespace ui {

// Twelve spokes whose highlight turns clockwise once a second while animating.
class ActivityIndicator : public View {
public:
    const PropertyTable& properties() const override;
    enum class Style { medium, large };
    static constexpr double kLargeSize = 37, kMediumSize = 20;

    explicit ActivityIndicator(Style style = Style::medium);

    Style style() const { return style_; }
    void setStyle(Style style);
    Color color() const { return color_; }
    void setColor(Color color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    Size intrinsicContentSize() const override;
    void draw(QPainter& painter) const override;

private:
    Style style_;
    Color color_ = Color::systemGray();
    // With animating_ this decides whether the view is hidden; the constructor's hidden start
    // relies on this default.
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    // The clock reading of the latest start, used only while animating_ is true.
    double startTime_ = 0;
};

}  // namespace ui
