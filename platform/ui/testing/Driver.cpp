/*
 * Lets a test operate a host window the way a user would. Views are found by identifier or shown
 * text, gestures and keys are sent to the window as Qt events, and the test run loop is then run
 * until idle so that the effects are in place when the call returns. Time passes through
 * `advance`, which `press` and `drag` use between their events. `render`, `savePng` and `dump`
 * show the resulting state as an image or as text.
 */
#include "platform/ui/testing/Driver.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "platform/core/testing/RunLoop.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/host/AppearanceWatcher.h"

namespace ui::testing {
namespace {

// Climbs through the ancestors, as a hidden parent hides its children. Each alpha is tested by
// itself, not multiplied: a view of 0.03 inside another of 0.03 counts as visible.
bool visible(const View& v) {
    for (const View* x = &v; x != nullptr; x = x->superview()) {
        if (x->isHidden() || x->alpha() <= 0.001) return false;
    }
    return true;
}

// An empty text field answers with its placeholder, so `findText` finds it by that until something
// is typed. Other kinds of view give an empty text.
std::string shownText(const View& v) {
    if (auto* l = dynamic_cast<const Label*>(&v)) return l->text();
    if (auto* b = dynamic_cast<const Button*>(&v)) return b->currentTitle();
    if (auto* f = dynamic_cast<const TextField*>(&v)) return f->text().empty() ? f->placeholder() : f->text();
    return {};
}

// Goes through the children from last to first and before the view itself, so among several
// matches a later sibling wins over an earlier one, and a child over its parent.
template <class Match>
std::shared_ptr<View> search(const std::shared_ptr<View>& v, const Match& match) {
    const auto& subs = v->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto found = search(*it, match)) return found;
    }
    // A match that is not visible counts as no match, and the search goes on with the remaining
    // views.
    return match(*v) && visible(*v) ? v : nullptr;
}

}  // namespace

Driver::Driver(Size size, double dpr) : window_(std::make_unique<HostWindow>(size)), dpr_(dpr) {
    window_->show();
    runUntilIdle();
}

Driver::~Driver() {
    window_->rootView().endEditing();
    window_->close();
}

// Earlier content is not removed: a second call adds its view after the first. The mask lets the
// content follow later changes of the root's size.
void Driver::show(std::shared_ptr<View> content) {
    content->setFrame(root().bounds());
    content->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    root().addSubview(std::move(content));
    runUntilIdle();
}

std::shared_ptr<View> Driver::find(std::string_view identifier) {
    root().layoutIfNeeded();
    return search(window_->rootViewHandle(), [&](const View& v) { return v.accessibilityIdentifier() == identifier; });
}

std::shared_ptr<View> Driver::findText(std::string_view text) {
    root().layoutIfNeeded();
    return search(window_->rootViewHandle(), [&](const View& v) { return shownText(v) == text; });
}

// Converts to null, which gives the window coordinates that `mouse` expects. Bounds of 100 by 40
// at the origin give {50, 20} before the conversion.
Point Driver::centerOf(const View& view) {
    const Rect b = view.bounds();
    return view.convertPoint({b.midX(), b.midY()}, nullptr);
}

void Driver::mouse(QEvent::Type type, Point p) {
    const QPointF local(p.x, p.y);
    // Qt reports the buttons held after the event, so a release has none, while press and move
    // have the left one down.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, window_->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window_.get(), &event);
}

void Driver::tap(const View& view) { tapAt(centerOf(view)); }

// Throws when nothing visible matches, so a test stops at the missing view instead of tapping
// elsewhere.
void Driver::tap(std::string_view identifier) {
    auto view = find(identifier);
    if (!view) throw std::logic_error("no visible view with the identifier " + std::string(identifier));
    tap(*view);
}

void Driver::tapAt(Point p) {
    root().layoutIfNeeded();
    mouse(QEvent::MouseButtonPress, p);
    mouse(QEvent::MouseButtonRelease, p);
    runUntilIdle();
}

void Driver::press(const View& view, double seconds) {
    root().layoutIfNeeded();
    const Point p = centerOf(view);
    mouse(QEvent::MouseButtonPress, p);
    // Time moves on while the button is down, which lets timers such as one for a long press fire
    // before the release.
    advance(seconds);
    mouse(QEvent::MouseButtonRelease, p);
    runUntilIdle();
}

void Driver::drag(Point from, Point to, double seconds, int steps) {
    root().layoutIfNeeded();
    // At least one step, as the count is a divisor below. Going from x = 0 to 100 in 0.2 seconds
    // and 4 steps moves to 25, 50, 75 and 100, each after 0.05 seconds.
    steps = std::max(1, steps);
    mouse(QEvent::MouseButtonPress, from);
    for (int i = 1; i <= steps; ++i) {
        advance(seconds / steps);
        const double f = static_cast<double>(i) / steps;
        mouse(QEvent::MouseMove, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    mouse(QEvent::MouseButtonRelease, to);
    runUntilIdle();
}

// Delivers the whole text as one input method commit, whereas `typeKeys` sends a key press per
// character.
void Driver::type(const std::string& text) {
    QInputMethodEvent event;
    event.setCommitString(QString::fromStdString(text));
    QCoreApplication::sendEvent(window_.get(), &event);
    runUntilIdle();
}

void Driver::key(KeyPress::Key k, bool shift) {
    int code = 0;
    Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    switch (k) {
        case KeyPress::Key::returnKey: code = Qt::Key_Return; break;
        case KeyPress::Key::escape: code = Qt::Key_Escape; break;
        case KeyPress::Key::backspace: code = Qt::Key_Backspace; break;
        case KeyPress::Key::deleteForward: code = Qt::Key_Delete; break;
        case KeyPress::Key::left: code = Qt::Key_Left; break;
        case KeyPress::Key::right: code = Qt::Key_Right; break;
        case KeyPress::Key::home: code = Qt::Key_Home; break;
        case KeyPress::Key::end: code = Qt::Key_End; break;
        case KeyPress::Key::selectAll: code = Qt::Key_A; modifiers |= Qt::ControlModifier; break;
        case KeyPress::Key::paste: code = Qt::Key_V; modifiers |= Qt::ControlModifier; break;
        case KeyPress::Key::copy: code = Qt::Key_C; modifiers |= Qt::ControlModifier; break;
        case KeyPress::Key::cut: code = Qt::Key_X; modifiers |= Qt::ControlModifier; break;
        // Has no Qt key to stand for it, so no event is sent.
        case KeyPress::Key::other: return;
    }
    QKeyEvent event(QEvent::KeyPress, code, modifiers);
    QCoreApplication::sendEvent(window_.get(), &event);
    runUntilIdle();
}

void Driver::typeKeys(const std::string& text) {
    // Splits by code point, not by UTF-16 unit, so an emoji made of a surrogate pair arrives as
    // one key press.
    for (char32_t c : QString::fromStdString(text).toUcs4()) {
        // As X sends a keysym that has no Qt key (an emoji, for one): code 0 and the text.
        QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUcs4(&c, 1));
        QCoreApplication::sendEvent(window_.get(), &event);
    }
    runUntilIdle();
}

// Replaces what the clipboard held and does not put it back.
void Driver::paste(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    key(KeyPress::Key::paste);
}

void Driver::runUntilIdle() { core::testing::RunLoop::current().runUntilIdle(); }

void Driver::advance(double seconds) { core::testing::RunLoop::current().advance(seconds); }

QImage Driver::render() { return window_->renderImage(dpr_); }

std::filesystem::path Driver::snapshotDirectory() { return std::filesystem::path(KEEPSAKE_BUILD_DIR) / "ui-snapshots"; }

std::filesystem::path Driver::savePng(const std::string& name) {
    const auto dir = snapshotDirectory();
    std::filesystem::create_directories(dir);
    const auto path = dir / (name + ".png");
    render().save(QString::fromStdString(path.string()), "PNG");
    // Starting from light, a second image with "-dark" in its name is saved and light is restored
    // for the steps that follow. Starting from dark, there is one image under the plain name. The
    // returned path is that of the first image in both cases.
    if (Color::appearance() == Appearance::light) {
        // The same screen after a live switch to dark, as the desktop would make it.
        AppearanceWatcher::apply(Appearance::dark);
        render().save(QString::fromStdString((dir / (name + "-dark.png")).string()), "PNG");
        AppearanceWatcher::apply(Appearance::light);
    }
    return path;
}

// One line per view, indented by two spaces per level, with the frame in window coordinates, such
// as "title (16, 20, 200, 24)". Hidden views are listed too, and a view with neither identifier
// nor text appears as "-".
std::string Driver::dump() {
    root().layoutIfNeeded();
    std::ostringstream out;
    // A lambda cannot name itself, so it receives itself as `self` in order to recurse.
    auto walk = [&](auto&& self, const View& v, int depth) -> void {
        const Rect f = v.convertRect(v.bounds(), nullptr);
        std::string name = v.accessibilityIdentifier();
        if (name.empty()) name = shownText(v);
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << (name.empty() ? "-" : name) << " (" << f.x
            << ", " << f.y << ", " << f.width << ", " << f.height << ")" << (v.isHidden() ? " hidden" : "") << "\n";
        for (const auto& s : v.subviews()) self(self, *s, depth + 1);
    };
    walk(walk, root(), 0);
    return out.str();
}

}  // namespace ui::testing
