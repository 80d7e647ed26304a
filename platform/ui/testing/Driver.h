#pragma once

#include <QImage>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/host/HostWindow.h"
#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/view/Event.h"

namespace ui {
class AlertController;
class TableView;
class ViewController;
}  // namespace ui

namespace ui::testing {

// Runs a view tree in a window on the offscreen platform and acts as the user: finds views,
// taps, presses, drags, types and pastes through the window's own event handlers, moves the
// virtual clock, and renders the window to PNG files under the build folder.
class Driver {
public:
    explicit Driver(Size size = {HostWindow::kDefaultWidth, HostWindow::kDefaultHeight}, double dpr = 2);
    ~Driver();

    HostWindow& window() { return *window_; }
    View& root() { return window_->rootView(); }
    // Puts the view into the root view, filling it and following its size.
    void show(std::shared_ptr<View> content);

    // The first visible view in front-to-back order with the identifier, or null.
    std::shared_ptr<View> find(std::string_view identifier);
    // The first visible view that shows the text (label, button title, field text or placeholder).
    std::shared_ptr<View> findText(std::string_view text);
    template <class T>
    std::shared_ptr<T> find(std::string_view identifier) {
        return std::dynamic_pointer_cast<T>(find(identifier));
    }

    // Touch the centre of a view (or a window point) and lift, with the clock standing still.
    void tap(const View& view);
    // Throws std::logic_error when no visible view has the identifier.
    void tap(std::string_view identifier);
    void tapAt(Point windowPoint);
    // Hold for `seconds` of clock time, then lift.
    void press(const View& view, double seconds);
    // Move from one window point to another over `seconds` in `steps` equal moves.
    void drag(Point from, Point to, double seconds, int steps = 10);

    // Text as an input method commits it, keys as the keyboard sends them.
    void type(const std::string& text);
    void key(KeyPress::Key key, bool shift = false);
    // Text as the keyboard types it: one key press per character, carrying that character.
    void typeKeys(const std::string& text);
    // Puts the text on the clipboard and presses Ctrl+V.
    void paste(const std::string& text);

    void runUntilIdle();
    void advance(double seconds);

    // Lays out and renders the window as it is now.
    QImage render();
    // Renders to <build>/ui-snapshots/<name>.png and returns the path; a light screen is also
    // switched to dark, rendered to <name>-dark.png and switched back.
    std::filesystem::path savePng(const std::string& name);
    static std::filesystem::path snapshotDirectory();
    // One line per view: identifier (or text) and frame in window coordinates, indented by depth.
    std::string dump();

    static Point centerOf(const View& view);

    // Controllers of the key window: the one on top (the last presented, then into the shown
    // tab and the top of a navigation stack), the alert on top or null, a tap on the alert's
    // button with the title (false when there is none), and clock steps until no
    // presentation, dismissal, push or pop is running.
    std::shared_ptr<ViewController> topViewController();
    std::shared_ptr<AlertController> topAlert();
    bool tapAlertAction(std::string_view title);
    void finishTransitions();

    // Lists and scroll views: press at `from`, drag by `translation` and lift while moving at
    // `velocity` (points per second), or, with `holdSeconds`, after holding still that long.
    void fling(Point from, Point translation, Point velocity, double holdSeconds = 0);
    // A leftward drag of `distance` points across a loaded row, lifted after holding still.
    void swipeRow(const TableView& table, IndexPath row, double distance);
    // A secondary click at a window point (the desktop's context menu).
    void contextClick(Point windowPoint);

private:
    void mouse(QEvent::Type type, Point p);
    std::unique_ptr<HostWindow> window_;
    double dpr_;
};

}  // namespace ui::testing
