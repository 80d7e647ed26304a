#pragma once

namespace ui {

// How an animation's progress follows time: a cubic Bézier from (0,0) to (1,1), or a spring.
class TimingCurve {
public:
    static TimingCurve linear() { return bezier(0, 0, 1, 1); }
    static TimingCurve easeIn() { return bezier(0.42, 0, 1, 1); }
    static TimingCurve easeOut() { return bezier(0, 0, 0.58, 1); }
    static TimingCurve easeInOut() { return bezier(0.42, 0, 0.58, 1); }
    static TimingCurve bezier(double x1, double y1, double x2, double y2);
    // A spring that settles by `duration` (mass 1; damping ratio 0.01…1); velocity 1.0 covers
    // the distance in 1 s.
    static TimingCurve spring(double duration, double dampingRatio, double initialVelocity);

    // Progress (0 at the start, 1 at the end; a spring may pass 1) at time fraction 0…1.
    double progress(double fraction) const;

private:
    double bezierY(double x) const;
    double springAt(double seconds) const;
    bool isSpring = false;
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    double duration = 0, zeta = 1, omega0 = 1, velocity = 0;
};

}  // namespace ui
