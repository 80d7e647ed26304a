#pragma once

#include <string>

#include "platform/ui/graphics/Geometry.h"

namespace ui {

// One finger (or the mouse button) on the screen.
struct Touch {
    enum class Phase { began, moved, ended, cancelled };
    Phase phase = Phase::began;
    Point locationInWindow;
    double timestamp = 0;  // core::Clock seconds
    int tapCount = 1;
};

// A key press for the first responder.
struct KeyPress {
    enum class Key { other, returnKey, escape, backspace, deleteForward, left, right, home, end, selectAll, paste, copy, cut };
    Key key = Key::other;
    bool shift = false;
    std::string text;  // the text the key types, if any
};

}  // namespace ui
