/*
 * Gives the main queue's virtual time while that is on, otherwise the steady seconds since the
 * first real reading.
 */
#include "platform/core/Clock.h"

#include <chrono>

#include "platform/core/MainQueueState.h"

namespace core {

double Clock::now() {
    auto& state = detail::MainQueueState::shared();
    if (state.isVirtual()) return state.virtualNow();
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace core
