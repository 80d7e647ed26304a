// The driver's helpers for scroll views, tables and collection views.

#include <QCoreApplication>
#include <QMouseEvent>

#include "platform/ui/lists/TableView.h"
#include "platform/ui/testing/Driver.h"

namespace ui::testing {
namespace {
// The last stretch of a fling moves at the release velocity for this long in frame-sized steps,
// longer than the pan's velocity window so that the estimate sees nothing else.
constexpr int kFinalSteps = 6;
constexpr double kStepSeconds = 1.0 / 60.0;
constexpr int kLeadSteps = 10;
constexpr double kLeadSeconds = 0.2;
}  // namespace

void Driver::fling(Point from, Point translation, Point velocity, double holdSeconds) {
    root().layoutIfNeeded();
    const double finalSeconds = kFinalSteps * kStepSeconds;
    const Point lead{translation.x - velocity.x * finalSeconds, translation.y - velocity.y * finalSeconds};
    mouse(QEvent::MouseButtonPress, from);
    for (int i = 1; i <= kLeadSteps; ++i) {
        advance(kLeadSeconds / kLeadSteps);
        const double f = static_cast<double>(i) / kLeadSteps;
        mouse(QEvent::MouseMove, {from.x + lead.x * f, from.y + lead.y * f});
    }
    for (int i = 1; i <= kFinalSteps; ++i) {
        advance(kStepSeconds);
        const double t = i * kStepSeconds;
        mouse(QEvent::MouseMove, {from.x + lead.x + velocity.x * t, from.y + lead.y + velocity.y * t});
    }
    if (holdSeconds > 0) advance(holdSeconds);
    mouse(QEvent::MouseButtonRelease, {from.x + translation.x, from.y + translation.y});
    runUntilIdle();
}

void Driver::swipeRow(const TableView& table, IndexPath row, double distance) {
    root().layoutIfNeeded();
    const Rect r = table.rectForRowAtIndexPath(row);
    fling(table.convertPoint({r.maxX() - 10, r.midY()}, nullptr), {-distance, 0}, {0, 0});
}

void Driver::contextClick(Point p) {
    root().layoutIfNeeded();
    const QPointF local(p.x, p.y);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, window_->mapToGlobal(local), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, local, window_->mapToGlobal(local), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &release);
    runUntilIdle();
}

}  // namespace ui::testing
