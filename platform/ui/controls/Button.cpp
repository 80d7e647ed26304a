/*
 * Keeps titles, title colours and images in maps by control state and draws the entry that suits
 * the current state. Lookups fall back to the normal state, so a button needs entries only where a
 * state differs. Setters that can change the size also invalidate the intrinsic size, and both
 * measuring and drawing use the same lookups, font and insets.
 */
#include "platform/ui/controls/Button.h"

#include <QPainter>
#include <cmath>

#include "platform/ui/controls/ImageView.h"
#include "platform/ui/graphics/TextLayout.h"

namespace ui {
namespace {
// Space between an image and a title, and the padding a system button keeps around its content.
constexpr double kImageTitleGap = 4;
// Added above and below in intrinsicContentSize only; draw centres the content without it.
constexpr double kVerticalPadding = 6;
// How much a pressed system button fades.
constexpr double kPressedAlpha = 0.2;
}  // namespace

Button::Button(Type type) : type_(type) {}

// Several flags can be set at once but one state is used: disabled beats highlighted, which beats
// selected.
ControlState Button::currentState() const {
    if (!isEnabled()) return ControlState::disabled;
    if (isHighlighted()) return ControlState::highlighted;
    if (isSelected()) return ControlState::selected;
    return ControlState::normal;
}

template <class T>
std::optional<T> Button::lookup(const std::map<ControlState, T>& table) const {
    // The current state's entry wins, then the normal one; with neither, the caller supplies its
    // own default.
    if (auto it = table.find(currentState()); it != table.end()) return it->second;
    if (auto it = table.find(ControlState::normal); it != table.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, ControlState state) {
    if (title) {
        titles_[state] = *title;
    } else {
        // Removing the entry lets the state use the normal title again. An empty string is stored
        // instead and hides the normal title.
        titles_.erase(state);
    }
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

// Returns just what was set for this state, without the fallback that currentTitle uses.
std::optional<std::string> Button::title(ControlState state) const {
    if (auto it = titles_.find(state); it != titles_.end()) return it->second;
    return std::nullopt;
}

std::string Button::currentTitle() const { return lookup(titles_).value_or(""); }

void Button::setTitleColor(std::optional<Color> color, ControlState state) {
    if (color) {
        titleColors_[state] = *color;
    } else {
        titleColors_.erase(state);
    }
    // A colour does not affect the size, so a redraw will do.
    setNeedsDisplay();
}

std::optional<Color> Button::titleColor(ControlState state) const {
    if (auto it = titleColors_.find(state); it != titleColors_.end()) return it->second;
    return std::nullopt;
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
    if (image) {
        images_[state] = std::move(image);
    } else {
        // Null removes the entry, so the map never holds a null image that would block the
        // fallback.
        images_.erase(state);
    }
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

std::shared_ptr<Image> Button::image(ControlState state) const {
    if (auto it = images_.find(state); it != images_.end()) return it->second;
    return nullptr;
}

void Button::setTitleFont(Font font) {
    font_ = font;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Button::setContentEdgeInsets(EdgeInsets insets) {
    insets_ = insets;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Button::stateChanged() { setNeedsDisplay(); }

Size Button::intrinsicContentSize() const {
    const std::string title = currentTitle();
    const Size text = TextLayout::measure(QString::fromStdString(title), font_, -1, 1);
    const auto image = lookup(images_).value_or(nullptr);
    const Size imageSize = image ? image->size() : Size{};
    // The gap counts only between an image and a title: 20 of image and 50 of text make 74.
    double width = text.width + imageSize.width + (image && !title.empty() ? kImageTitleGap : 0);
    // Without a title no line height is added, so a button with just an image is as high as the
    // image plus the insets.
    double height = std::max(title.empty() ? 0 : font_.lineHeight(), imageSize.height);
    if (type_ == Type::system && !title.empty()) height += 2 * kVerticalPadding;
    return {width + insets_.left + insets_.right, height + insets_.top + insets_.bottom};
}

void Button::draw(QPainter& painter) const {
    const Rect b = bounds();
    const Rect content{b.x + insets_.left, b.y + insets_.top, b.width - insets_.left - insets_.right,
                       b.height - insets_.top - insets_.bottom};
    const std::string title = currentTitle();
    const auto image = lookup(images_).value_or(nullptr);
    const bool system = type_ == Type::system;
    Color color = lookup(titleColors_).value_or(system ? effectiveTintColor() : Color::white());
    // The lookup above may have fallen back to the normal colour; a disabled button without a
    // colour of its own turns grey instead.
    if (!isEnabled() && !titleColor(ControlState::disabled)) color = Color::systemGray3();

    painter.save();
    // Multiplied with the painter's opacity, so the fade adds to one already in force.
    if (system && isHighlighted()) painter.setOpacity(painter.opacity() * kPressedAlpha);
    const QString qtitle = QString::fromStdString(title);
    const Size text = TextLayout::measure(qtitle, font_, -1, 1);
    Size imageSize = image ? image->size() : Size{};
    // An image beside a title keeps its size; there the title gives way instead.
    if (image && title.empty() && (imageSize.width > content.width || imageSize.height > content.height)) {
        // An image alone shrinks to fit the button, keeping its shape.
        const Rect fit = ImageView::placement(imageSize, content, ContentMode::scaleAspectFit);
        imageSize = fit.size();
    }
    const double gap = image && !title.empty() ? kImageTitleGap : 0;
    // The text gets at most what the image and gap leave. In 100 of content, an image of 20 and
    // text of 90 leave 76 for the text and fill the width; text of 40 gives a total of 64,
    // starting 18 in.
    const double total = imageSize.width + gap + std::min(text.width, std::max(0.0, content.width - imageSize.width - gap));
    double x = content.midX() - total / 2;
    if (image) {
        image->draw(painter, {x, content.midY() - imageSize.height / 2, imageSize.width, imageSize.height},
                    effectiveTintColor());
        x += imageSize.width + gap;
    }
    if (!title.empty()) {
        painter.setPen(color.resolved());
        // x already centres the group, so the title is drawn from the left, in the width that
        // remains up to the content's right edge.
        TextLayout::draw(painter, qtitle, font_, {x, content.y, content.maxX() - x, content.height},
                         TextAlignment::left, 1);
    }
    painter.restore();
}

const PropertyTable& Button::properties() const {
    static const PropertyTable table = [] {
        PropertyTable t(&View::viewProperties());
        // Reads back the title now in use, fallback included, whereas titleColor below reads one
        // state's own entry.
        t.value<std::string, Button>("title", [](const Button& b) { return b.currentTitle(); }, [](Button& b, const std::string& s) { b.setTitle(s); });
        t.font<Button>("titleFont", [](const Button& b) { return b.titleFont(); }, [](Button& b, Font f) { b.setTitleFont(f); });
        t.value<std::optional<Color>, Button>("titleColor", [](const Button& b) { return b.titleColor(); },
                                              [](Button& b, std::optional<Color> c) { b.setTitleColor(c); });
        t.images<Button>([](Button& v, std::shared_ptr<Image> image) { v.setImage(std::move(image)); });
        return t;
    }();
    return table;
}

}  // namespace ui
