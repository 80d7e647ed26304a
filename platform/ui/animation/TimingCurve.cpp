/*
 * Turns a time fraction into animation progress, either along a cubic Bézier or as a damped
 * spring. The factories fill a plain value object whose isSpring flag picks the branch in
 * progress(). That method pins both ends to exactly 0 and 1 and hands the interior to bezierY(),
 * which takes a fraction, or springAt(), which takes seconds.
 */
#include "platform/ui/animation/TimingCurve.h"

#include <algorithm>
#include <cmath>

namespace ui {

TimingCurve TimingCurve::bezier(double ax1, double ay1, double ax2, double ay2) {
    TimingCurve c;
    c.x1 = ax1;
    c.y1 = ay1;
    c.x2 = ax2;
    c.y2 = ay2;
    return c;
}

TimingCurve TimingCurve::spring(double d, double dampingRatio, double initialVelocity) {
    TimingCurve c;
    c.isSpring = true;
    c.duration = d;
    // A ratio of 0 would never settle, and above 1 the spring would still be creeping at the
    // end; both are held to what settles within the duration.
    c.zeta = std::clamp(dampingRatio, 0.01, 1.0);
    // The decay envelope exp(-zeta * omega0 * t) is down to 1/1500 at t = d. For d = 0.5 and zeta
    // = 0.5, omega0 is about 29.25; the 1e-6 floor keeps a zero duration from dividing by zero.
    c.omega0 = std::log(1500.0) / (c.zeta * std::max(d, 1e-6));
    c.velocity = initialVelocity;
    return c;
}

double TimingCurve::progress(double fraction) const {
    if (fraction <= 0) return 0;
    if (fraction >= 1) return 1;
    return isSpring ? springAt(fraction * duration) : bezierY(fraction);
}

double TimingCurve::bezierY(double x) const {
    auto coord = [](double t, double p1, double p2) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    auto slope = [](double t, double p1, double p2) {
        const double u = 1 - t;
        return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
    };
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double err = coord(t, x1, x2) - x;
        if (std::fabs(err) < 1e-7) return coord(t, y1, y2);
        const double d = slope(t, x1, x2);
        if (std::fabs(d) < 1e-6) break;
        // Newton step: easeIn at x = 0.5 starts with x(t) = 0.6575 and slope 1.185, so t moves to
        // about 0.367.
        t -= err / d;
    }
    // Newton gives up on a flat slope or after 8 steps. Halving 0…1 needs no slope, only an x(t)
    // that rises with t, as it does for x1 and x2 within 0…1.
    double lo = 0, hi = 1;
    t = x;
    for (int i = 0; i < 40; ++i) {
        const double v = coord(t, x1, x2);
        if (std::fabs(v - x) < 1e-7) break;
        (v < x ? lo : hi) = t;
        t = (lo + hi) / 2;
    }
    return coord(t, y1, y2);
}

double TimingCurve::springAt(double t) const {
    // Displacement from the target, starting at −1 with the given velocity toward it.
    const double x0 = -1, v0 = velocity;
    double y = 0;
    if (zeta < 1) {
        const double wd = omega0 * std::sqrt(1 - zeta * zeta);
        // This b makes the derivative at t = 0 equal v0.
        const double b = (v0 + zeta * omega0 * x0) / wd;
        y = std::exp(-zeta * omega0 * t) * (x0 * std::cos(wd * t) + b * std::sin(wd * t));
    } else if (zeta == 1) {
        y = (x0 + (v0 + omega0 * x0) * t) * std::exp(-omega0 * t);
    } else {
        const double s = omega0 * std::sqrt(zeta * zeta - 1);
        const double r1 = -zeta * omega0 + s, r2 = -zeta * omega0 - s;
        const double c2 = (v0 - r1 * x0) / (r2 - r1), c1 = x0 - c2;
        y = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 + y;
}

}  // namespace ui
