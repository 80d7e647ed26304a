/*
 * Builds a row from three stacked subviews and turns its selected and highlighted flags into the
 * opacity of the rearmost one. The setters store their value and go through updateSelectedLook, so
 * selection, touch feedback and reuse follow one rule. Layout stretches the background and the
 * content over the cell and keeps the separator on top.
 */
#include "platform/ui/lists/TableViewCell.h"

#include "platform/ui/view/Animation.h"

namespace ui {
namespace {
constexpr double kSeparatorThickness = 0.5;
constexpr double kSeparatorLeadingInset = 16;

Color separatorColor() {
    return Color::dynamic(Color::rgb(0x3C3C43, 0.29), Color::rgb(0x545458, 0.6));
}
}  // namespace

TableViewCell::TableViewCell(std::string reuseIdentifier)
    : reuseIdentifier_(std::move(reuseIdentifier)),
      selectedBackground_(std::make_shared<View>()),
      contentView_(std::make_shared<View>()),
      separator_(std::make_shared<View>()) {
    selectedBackground_->setBackgroundColor(Color::systemGray4());
    // Transparent rather than hidden, so that the look can fade in and out through its alpha.
    selectedBackground_->setAlpha(0);
    selectedBackground_->setUserInteractionEnabled(false);
    separator_->setBackgroundColor(separatorColor());
    separator_->setUserInteractionEnabled(false);
    separator_->setHidden(true);
    addSubview(selectedBackground_);
    addSubview(contentView_);
    addSubview(separator_);
}

void TableViewCell::setSelectionStyle(SelectionStyle style) {
    selectionStyle_ = style;
    updateSelectedLook(false);
}

void TableViewCell::setSelected(bool selected, bool animated) {
    selected_ = selected;
    updateSelectedLook(animated);
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
    highlighted_ = highlighted;
    updateSelectedLook(animated);
}

// Both flags are cleared before the look is updated, and without animation, so the next row does
// not start with the last row's highlight fading out. The selection style and the separator stay
// as they were.
void TableViewCell::prepareForReuse() {
    selected_ = false;
    highlighted_ = false;
    performWithoutAnimation([this] { updateSelectedLook(false); });
}

void TableViewCell::updateSelectedLook(bool animated) {
    // Either flag is enough, so a selected row stays lit when its highlight ends. Style none gives
    // 0 whatever the flags hold.
    const double alpha = selectionStyle_ != SelectionStyle::none && (selected_ || highlighted_) ? 1 : 0;
    if (animated) {
        animate(kDeselectDuration, [this, alpha] { selectedBackground_->setAlpha(alpha); });
    } else {
        performWithoutAnimation([this, alpha] { selectedBackground_->setAlpha(alpha); });
    }
}

void TableViewCell::setSeparatorVisible(bool visible) { separator_->setHidden(!visible); }

void TableViewCell::layoutSubviews() {
    View::layoutSubviews();
    const Rect b{0, 0, bounds().width, bounds().height};
    selectedBackground_->setFrame(b);
    contentView_->setFrame(b);
    // A cell 320 wide and 44 high gets its line at x 16, y 43.5, 304 wide. In a cell narrower than
    // the inset the width stops at 0 instead of going negative.
    separator_->setFrame({kSeparatorLeadingInset, b.height - kSeparatorThickness,
                          std::max(0.0, b.width - kSeparatorLeadingInset), kSeparatorThickness});
    bringSubviewToFront(*separator_);
}

const PropertyTable& TableViewCell::properties() const {
    static const PropertyTable table = [] {
        PropertyTable t(&View::viewProperties());
        t.add(
            "selectionStyle",
            [](const View& v) {
                const bool none = static_cast<const TableViewCell&>(v).selectionStyle() == SelectionStyle::none;
                return PropertyValue(std::string(none ? "none" : "default"));
            },
            [](View& v, const PropertyValue& value) {
                auto* s = std::get_if<std::string>(&value);
                // A value of another type or an unknown word is refused before the cell is
                // touched.
                if (s == nullptr || (*s != "none" && *s != "default")) return false;
                static_cast<TableViewCell&>(v).setSelectionStyle(*s == "none" ? SelectionStyle::none : SelectionStyle::standard);
                return true;
            });
        return t;
    }();
    return table;
}

}  // namespace ui
