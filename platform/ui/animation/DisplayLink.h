#pragma once

#include <functional>
#include <memory>

namespace ui {

// Calls a function once a frame (every kFrameSeconds of core::Clock) while running, with the
// clock time; for motion that is computed afresh every frame, such as scrolling. Main thread only.
class DisplayLink {
public:
    static constexpr double kFrameSeconds = 1.0 / 60.0;

    explicit DisplayLink(std::function<void(double now)> tick);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Queues the first frame; returns at once. Does nothing while running.
    void start();
    // No further frame runs, also one already queued.
    void stop();
    bool isRunning() const { return token_ != nullptr; }

private:
    void schedule();
    std::function<void(double)> tick_;
    std::shared_ptr<int> token_;
};

}  // namespace ui
