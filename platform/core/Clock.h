#pragma once

namespace core {

// The media time that delays and animations read, in seconds. Real time in the
// application; virtual while a core::testing::RunLoop exists.
class Clock {
public:
    static double now();
};

}  // namespace core
