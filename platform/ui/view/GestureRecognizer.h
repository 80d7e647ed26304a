#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/graphics/Geometry.h"
#include "platform/ui/view/Event.h"

namespace ui {

class View;

// Watches the touches of its view (and of the view's subviews) before the views get them, and
// calls its actions as its state changes. Attach with View::addGestureRecognizer; the window's
// GestureDispatcher feeds it. Main thread only.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State { possible, began, changed, ended, cancelled, failed };
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    State state() const { return state_; }
    // Adds an action, called on every state change that the gesture reports; returns its handle.
    int addTarget(Action action);
    void removeTarget(int handle);

    // A disabled recognizer sees no touches; disabling a running gesture cancels it.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Once recognized, the touched view gets touchesCancelled and no further touches (default on).
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouches_ = cancels; }
    // Asked when the gesture would begin; false makes it fail instead.
    std::function<bool(GestureRecognizer&)> shouldBegin;

    // The view it is attached to, or null.
    View* view() const { return view_; }
    // Where the touch is now, in the given view's coordinates (null: the window's).
    Point locationInView(const View* view) const;

    // Whether it stands back when the touch lands on a control inside its view, so that the
    // control keeps its own tap (taps do; pans do not).
    virtual bool yieldsToControls() const { return false; }

    // Called by View and GestureDispatcher.
    void attach(View* view) { view_ = view; }
    void handle(const Touch& touch);
    // Another recognizer took the sequence, or the sequence is over: back to possible.
    void fail();
    void reset();
    bool isActive() const { return state_ == State::began || state_ == State::changed; }
    bool isFinished() const;

protected:
    virtual void touchBegan(const Touch& touch) = 0;
    virtual void touchMoved(const Touch& touch) = 0;
    virtual void touchEnded(const Touch& touch) = 0;
    virtual void touchCancelled(const Touch& touch);
    virtual void didReset() {}
    // Moves to a new state and calls the actions for it (not for possible or failed).
    void setState(State state);
    // began when shouldBegin agrees, otherwise failed; returns whether it began.
    bool tryToBegin();
    Point touchStart() const { return start_; }
    Point touchNow() const { return current_; }

private:
    struct Entry {
        int handle;
        Action action;
    };
    View* view_ = nullptr;
    State state_ = State::possible;
    bool enabled_ = true, cancelsTouches_ = true;
    std::vector<Entry> targets_;
    int nextHandle_ = 1;
    Point start_, current_;
};

// A single tap: recognized when the touch lifts within kSlop points of where it came down.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kSlop = 10;

    explicit TapGestureRecognizer(std::function<void(TapGestureRecognizer&)> action = {});
    bool yieldsToControls() const override { return true; }

protected:
    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
};

// A drag: begins once the touch has moved kThreshold points, then reports every move and the
// release. Translation is measured from where the touch came down.
class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kThreshold = 10;
    // Velocity is measured over the moves of this last span of time...
    static constexpr double kVelocityWindow = 0.1;
    // ...and reads zero once the touch has rested this long.
    static constexpr double kStaleAfter = 0.05;

    explicit PanGestureRecognizer(std::function<void(PanGestureRecognizer&)> action = {});

    // In the given view's coordinates (null: the window's).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second in the given view's coordinates.
    Point velocityInView(const View* view) const;

protected:
    void touchBegan(const Touch& touch) override;
    void touchMoved(const Touch& touch) override;
    void touchEnded(const Touch& touch) override;
    void didReset() override;

private:
    struct Sample {
        double time;
        Point point;
    };
    void record(const Touch& touch);
    Point windowVelocity() const;
    std::deque<Sample> samples_;
    Point origin_;  // window point that translation counts from
};

// Maps a vector (not a point) from window coordinates into a view's.
Point vectorInView(Point windowVector, const View* view);

}  // namespace ui
