#pragma once

#include <memory>

#include "platform/ui/view/Layer.h"
#include "platform/ui/view/View.h"

namespace ui::testing {

// A phone-sized view showing every control, the layer attributes and the four loading
// animations; "editing" is a text field and "systemButton" counts its taps in its title.
std::shared_ptr<View> makeGallery();

// The loading style's blue arc in a 60 × 60 frame, 70 % stroked; `turning` adds its endless
// rotation of one turn a second.
std::shared_ptr<ShapeLayer> makeLoadingArc(bool turning);

}  // namespace ui::testing
