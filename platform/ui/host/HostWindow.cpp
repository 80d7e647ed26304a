/*
 * Connects a Qt raster window to a view tree, in both directions. Invalidations from the tree
 * gather in the damage tracker and request one update; when it arrives, prepareFrame() lays out,
 * turns the damage into a region and marks it, and paintEvent() draws it. Qt input events are
 * translated into touches, key presses, text and wheel deltas and passed to the deliver methods,
 * which find their target by hit testing or through the first responder. The root view must exist
 * throughout, since nearly every path dereferences it.
 */
#include "platform/ui/host/HostWindow.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include "platform/ui/controls/TextField.h"

namespace ui {
namespace {
// Wheel units (eighths of a degree) per point scrolled; one notch of 120 scrolls 40 points.
constexpr double kWheelPointsPerUnit = 1.0 / 3.0;

// Judged by code point: a character outside the first plane arrives as two UTF-16 units,
// neither of which is printable on its own.
bool typesText(const QString& text) {
    if (text.isEmpty()) return false;
    // An emoji such as U+1F600 is a single element here, while a tab or a carriage return is a
    // control character and rejects the whole text.
    for (char32_t c : text.toUcs4()) {
        if (QChar::category(c) == QChar::Other_Control) return false;
    }
    return true;
}
}  // namespace

HostWindow::HostWindow(Size size) {
    resize(static_cast<int>(size.width), static_cast<int>(size.height));
    auto root = std::make_shared<View>(Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(Color::systemBackground());
    // Going through setRootView() attaches the host and schedules the first full frame.
    setRootView(std::move(root));
}

HostWindow::~HostWindow() {
    // rootViewHandle() shares ownership, so the tree can outlive the window and must not keep a
    // pointer to it.
    if (root_) root_->setHost(nullptr);
}

void HostWindow::setRootView(std::shared_ptr<View> root) {
    // The old tree is detached first, as someone else may still hold it and its later changes must
    // not reach this window. The new root must not be null.
    if (root_) root_->setHost(nullptr);
    root_ = std::move(root);
    // Further moves of a touch that began in the old tree are dropped; the dispatcher cancels that
    // sequence when the next one begins.
    touched_.reset();
    root_->setHost(this);
    root_->setFrame({0, 0, static_cast<double>(width()), static_cast<double>(height())});
    root_->setNeedsLayout();
    damageAll();
}

Size HostWindow::pointSize() const { return {static_cast<double>(width()), static_cast<double>(height())}; }

void HostWindow::resizeTo(Size size) {
    resize(static_cast<int>(size.width), static_cast<int>(size.height));
    // The root gets its new frame at once, so callers can lay out or render without waiting for
    // Qt's resize event.
    root_->setFrame({0, 0, size.width, size.height});
}

void HostWindow::scheduleFrame(Invalidation) {
    // Any number of invalidations before the frame share one update request.
    if (framePending_) return;
    framePending_ = true;
    // The frame is prepared when the update request arrives, and only then is the damage
    // known that update() marks for painting.
    requestUpdate();
}

void HostWindow::damage(View& view) { damage_.add(view); }

void HostWindow::damageAll() {
    // Damage is recorded before the frame is scheduled; a frame already pending simply picks it
    // up.
    damage_.addAll();
    scheduleFrame(Invalidation::display);
}

QRegion HostWindow::prepareFrame() {
    // Both the update request and the paint event call this, so whichever comes second for the
    // same frame gets an empty region.
    if (!framePending_) return {};
    // Layout precedes collect(), which measures where the changed views now are.
    root_->layoutIfNeeded();
    const auto frame = damage_.collect(this, QRect(QPoint(0, 0), size()));
    // Set last: the layout pass and the measuring change views, and this frame covers them.
    framePending_ = false;
    // Each tick schedules another frame, which comes back here; the loop ends with the first frame
    // that finds no animating view in this window.
    if (frame.animating) {
        ticks_.start();
    } else {
        ticks_.stop();
    }
    return frame.region;
}

QRegion HostWindow::renderFrame(QPainter& painter) {
    // The same region limits the drawing and is returned, so the painter's device must still hold
    // the previous frame elsewhere.
    const QRegion region = prepareFrame();
    renderer_.render(*root_, painter, region);
    return region;
}

QImage HostWindow::renderImage(double dpr) {
    prepareFrame();
    // prepareFrame() skips layout when no frame is pending, so the image asks for it separately.
    root_->layoutIfNeeded();
    return renderer_.renderToImage(*root_, pointSize(), dpr);
}

void HostWindow::paintEvent(QPaintEvent* event) {
    // Qt asks for what update() marked and for what it lost itself (exposure, a new size).
    // Damage that arrived since is marked for the next paint.
    const QRegion asked = event->region();
    // If Qt asks for the top 100 rows and pending damage covers rows 80 to 120, rows 100 to 119
    // are marked for the next paint. Without this they would be lost, because prepareFrame() has
    // already emptied the tracker.
    if (const QRegion later = prepareFrame() - asked; !later.isEmpty()) update(later);
    QPainter painter(this);
    // Draws what Qt asked for, not the damage, since exposed areas need painting even when no view
    // changed.
    renderer_.render(*root_, painter, asked);
}

void HostWindow::resizeEvent(QResizeEvent* event) {
    QRasterWindow::resizeEvent(event);
    root_->setFrame({0, 0, static_cast<double>(event->size().width()), static_cast<double>(event->size().height())});
}

// Hit testing happens only when a touch begins; later phases go to the same view even when the
// pointer has left it. Layout runs first so that the test sees current frames.
void HostWindow::deliverTouch(Touch::Phase phase, Point p) {
    root_->layoutIfNeeded();
    Touch touch{phase, p, 0, 1};
    if (phase == Touch::Phase::began) {
        touched_ = root_->hitTest(root_->pointFromSuperview(p));
        // With nothing hit, the moves and the release that follow are ignored too.
        if (!touched_) return;
        gestures_.begin(touched_);
    }
    if (!touched_) return;
    // Cleared before delivery because actions may run there and start something new; the
    // dispatcher holds its own reference to the view and still delivers this last touch.
    if (phase == Touch::Phase::ended || phase == Touch::Phase::cancelled) touched_.reset();
    // The recognizers of the touched view and its ancestors see the touch before the view.
    gestures_.deliver(touch);
}

void HostWindow::deliverKey(const KeyPress& key) {
    // The first responder has first refusal; only a key it declines, or one pressed with no
    // responder, reaches the window's handler.
    if (auto responder = View::firstResponder(); responder && responder->keyPressed(key)) return;
    if (unhandledKey) unhandledKey(key);
}

void HostWindow::deliverText(const std::string& text) {
    if (auto responder = View::firstResponder()) responder->insertText(text);
}

void HostWindow::deliverWheel(Point p, Point delta) {
    root_->layoutIfNeeded();
    if (auto target = root_->hitTest(root_->pointFromSuperview(p))) target->wheel(delta);
}

bool HostWindow::deliverContextMenu(Point p) {
    root_->layoutIfNeeded();
    auto target = root_->hitTest(root_->pointFromSuperview(p));
    // False both when nothing is hit and when the hit view declines the request.
    return target && target->contextMenuRequested(p);
}

void HostWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) deliverContextMenu({event->position().x(), event->position().y()});
    if (event->button() != Qt::LeftButton) return;
    deliverTouch(Touch::Phase::began, {event->position().x(), event->position().y()});
}

void HostWindow::mouseMoveEvent(QMouseEvent* event) {
    // Moves without the left button held are hovering and are no part of a touch.
    if (!(event->buttons() & Qt::LeftButton)) return;
    deliverTouch(Touch::Phase::moved, {event->position().x(), event->position().y()});
}

void HostWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    deliverTouch(Touch::Phase::ended, {event->position().x(), event->position().y()});
}

void HostWindow::wheelEvent(QWheelEvent* event) {
    Point delta;
    // Touchpads that report exact pixels are used as they are; otherwise wheel units are
    // converted, so an angle delta of -120 becomes -40 points.
    if (!event->pixelDelta().isNull()) {
        delta = {static_cast<double>(event->pixelDelta().x()), static_cast<double>(event->pixelDelta().y())};
    } else {
        delta = {event->angleDelta().x() * kWheelPointsPerUnit, event->angleDelta().y() * kWheelPointsPerUnit};
    }
    deliverWheel({event->position().x(), event->position().y()}, delta);
}

void HostWindow::keyPressEvent(QKeyEvent* event) {
    KeyPress key;
    key.shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Shortcuts are matched before single keys, so the platform's own bindings for them win over
    // the switch below.
    if (event->matches(QKeySequence::Paste)) {
        key.key = KeyPress::Key::paste;
    } else if (event->matches(QKeySequence::Copy)) {
        key.key = KeyPress::Key::copy;
    } else if (event->matches(QKeySequence::Cut)) {
        key.key = KeyPress::Key::cut;
    } else if (event->matches(QKeySequence::SelectAll)) {
        key.key = KeyPress::Key::selectAll;
    } else {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: key.key = KeyPress::Key::returnKey; break;
            case Qt::Key_Escape: key.key = KeyPress::Key::escape; break;
            case Qt::Key_Backspace: key.key = KeyPress::Key::backspace; break;
            case Qt::Key_Delete: key.key = KeyPress::Key::deleteForward; break;
            case Qt::Key_Left: key.key = KeyPress::Key::left; break;
            case Qt::Key_Right: key.key = KeyPress::Key::right; break;
            case Qt::Key_Home: key.key = KeyPress::Key::home; break;
            case Qt::Key_End: key.key = KeyPress::Key::end; break;
            default:
                // Text is filled in only for printable input without Control, so an unbound
                // Control combination is delivered without text.
                if (!control && typesText(event->text())) key.text = event->text().toStdString();
        }
    }
    deliverKey(key);
}

void HostWindow::inputMethod(QInputMethodEvent* event) {
    // Committed text goes to any first responder; only a text field shows marked text.
    if (!event->commitString().isEmpty()) deliverText(event->commitString().toStdString());
    if (auto field = std::dynamic_pointer_cast<TextField>(View::firstResponder()))
        field->setMarkedText(event->preeditString().toStdString());
}

QVariant HostWindow::inputMethodQuery(Qt::InputMethodQuery query) const {
    auto field = std::dynamic_pointer_cast<TextField>(View::firstResponder());
    switch (query) {
        // Input methods are enabled only while a text field is first responder, although committed
        // text is accepted by other responders.
        case Qt::ImEnabled: return field != nullptr;
        case Qt::ImCursorRectangle:
            if (field) {
                const Rect r = field->convertRect(field->caretRect(), nullptr);
                return QRectF(r.x, r.y, r.width, r.height);
            }
            return QRectF();
        case Qt::ImSurroundingText: return field ? QString::fromStdString(field->text()) : QString();
        case Qt::ImCursorPosition: return field ? field->selectionEnd() : 0;
        default: return QVariant();
    }
}

bool HostWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            auto* touch = static_cast<QTouchEvent*>(event);
            if (touch->points().isEmpty()) return true;
            // Only the first point is followed; further fingers do not start touches of their own.
            const QPointF p = touch->points().first().position();
            const auto phase = event->type() == QEvent::TouchBegin    ? Touch::Phase::began
                               : event->type() == QEvent::TouchUpdate ? Touch::Phase::moved
                               : event->type() == QEvent::TouchEnd   ? Touch::Phase::ended
                                                                      : Touch::Phase::cancelled;
            deliverTouch(phase, {p.x(), p.y()});
            return true;
        }
        case QEvent::UpdateRequest:
            // The region must be marked before the base class handles the request, because that
            // call does the painting.
            if (const QRegion region = prepareFrame(); !region.isEmpty()) update(region);
            return QRasterWindow::event(event);
        case QEvent::InputMethod: inputMethod(static_cast<QInputMethodEvent*>(event)); return true;
        case QEvent::InputMethodQuery: {
            auto* query = static_cast<QInputMethodQueryEvent*>(event);
            for (auto q : {Qt::ImEnabled, Qt::ImCursorRectangle, Qt::ImSurroundingText, Qt::ImCursorPosition}) {
                // One query event can ask for several values as flags; only those requested are
                // answered.
                if (query->queries() & q) query->setValue(q, inputMethodQuery(q));
            }
            query->accept();
            return true;
        }
        default: return QRasterWindow::event(event);
    }
}

}  // namespace ui
