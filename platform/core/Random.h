#pragma once

#include <cstdint>

namespace core {

// 64 random bits from the system's random source; safe from any thread.
std::uint64_t randomUInt64();
// A uniform number in [0, upperBound) by multiply-and-shift, redrawing the biased values;
// 0 for a bound of 0.
std::uint64_t randomBelow(std::uint64_t upperBound);

}  // namespace core
