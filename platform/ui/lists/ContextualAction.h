#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Image.h"

namespace ui {

class View;

// One action behind a swiped table row: a coloured button with a title and an optional image.
// The handler must call its completion with whether the action was performed; the row closes then.
class ContextualAction {
public:
    enum class Style { normal, destructive };
    using Completion = std::function<void(bool performed)>;
    using Handler = std::function<void(ContextualAction& action, View& sourceView, Completion completion)>;

    ContextualAction(Style style, std::string title, Handler handler);
    static std::shared_ptr<ContextualAction> make(Style style, std::string title, Handler handler);

    Style style() const { return style_; }
    const std::string& title() const { return title_; }
    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }
    // Red for destructive actions, grey otherwise, unless set.
    Color backgroundColor() const;
    void setBackgroundColor(Color color) { background_ = color; }
    const Handler& handler() const { return handler_; }

private:
    Style style_;
    std::string title_;
    Handler handler_;
    std::shared_ptr<Image> image_;
    std::optional<Color> background_;
};

// The actions of one side of a row, the first one outermost.
class SwipeActionsConfiguration {
public:
    explicit SwipeActionsConfiguration(std::vector<std::shared_ptr<ContextualAction>> actions)
        : actions_(std::move(actions)) {}

    const std::vector<std::shared_ptr<ContextualAction>>& actions() const { return actions_; }
    // A swipe across most of the row performs the first action (on unless turned off).
    bool performsFirstActionWithFullSwipe() const { return fullSwipe_; }
    void setPerformsFirstActionWithFullSwipe(bool value) { fullSwipe_ = value; }

private:
    std::vector<std::shared_ptr<ContextualAction>> actions_;
    bool fullSwipe_ = true;
};

}  // namespace ui
