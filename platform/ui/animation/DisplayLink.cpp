#include "platform/ui/animation/DisplayLink.h"

#include "platform/core/Clock.h"
#include "platform/core/MainQueue.h"

namespace ui {

DisplayLink::DisplayLink(std::function<void(double)> tick) : tick_(std::move(tick)) {}

DisplayLink::~DisplayLink() { stop(); }

void DisplayLink::start() {
    if (token_) return;
    token_ = std::make_shared<int>(0);
    schedule();
}

void DisplayLink::stop() { token_.reset(); }

void DisplayLink::schedule() {
    // The weak token guards both a stopped link and a destroyed one.
    core::MainQueue::after(kFrameSeconds, [this, token = std::weak_ptr<int>(token_)] {
        if (token.expired()) return;
        const auto keep = token.lock();
        tick_(core::Clock::now());
        if (token_ == keep) schedule();
    });
}

}  // namespace ui
