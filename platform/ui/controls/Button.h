#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controls/Control.h"
#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/Image.h"

namespace ui {

enum class ControlState { normal, highlighted, disabled, selected };

// A control with a title and/or an image. The system type draws both in the tint colour
// (unless a title colour is set) and fades while pressed.
class Button : public Control {
public:
    enum class Type { custom, system };

    explicit Button(Type type = Type::system);

    Type buttonType() const { return type_; }
    void setTitle(std::optional<std::string> title, ControlState state = ControlState::normal);
    std::optional<std::string> title(ControlState state = ControlState::normal) const;
    // The title shown in the current state.
    std::string currentTitle() const;
    void setTitleColor(std::optional<Color> color, ControlState state = ControlState::normal);
    std::optional<Color> titleColor(ControlState state = ControlState::normal) const;
    void setImage(std::shared_ptr<Image> image, ControlState state = ControlState::normal);
    std::shared_ptr<Image> image(ControlState state = ControlState::normal) const;
    Font titleFont() const { return font_; }
    void setTitleFont(Font font);
    EdgeInsets contentEdgeInsets() const { return insets_; }
    void setContentEdgeInsets(EdgeInsets insets);

    Size intrinsicContentSize() const override;
    void draw(QPainter& painter) const override;
    const PropertyTable& properties() const override;

private:
    ControlState currentState() const;
    template <class T>
    std::optional<T> lookup(const std::map<ControlState, T>& table) const;
    void stateChanged() override;

    Type type_;
    std::map<ControlState, std::string> titles_;
    std::map<ControlState, Color> titleColors_;
    std::map<ControlState, std::shared_ptr<Image>> images_;
    Font font_ = Font::system(15, Font::medium);
    EdgeInsets insets_;
};

}  // namespace ui
