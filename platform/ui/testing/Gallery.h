#pragma once

#include <memory>

#include "platform/ui/view/View.h"

namespace ui::testing {

// A phone-sized view showing every control, the layer attributes and the four loading
// animations; "editing" is a text field and "systemButton" counts its taps in its title.
std::shared_ptr<View> makeGallery();

}  // namespace ui::testing
