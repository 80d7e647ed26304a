/*
 * Declares a text view that measures itself for a given width and keeps the result. The text is
 * held twice, as given and as a QString for layout, and setText changes both together. The const
 * measuring methods can fill the cache because it is mutable.
 */
#pragma once

#include <string>

#include "platform/ui/graphics/Font.h"
#include "platform/ui/graphics/TextLayout.h"
#include "platform/ui/view/View.h"

namespace ui {

// Text in one font and colour; wraps to its width when numberOfLines is not 1.
class Label : public View {
public:
    Label();
    explicit Label(std::string text);

    const std::string& text() const { return text_; }
    void setText(std::string text);
    Font font() const { return font_; }
    void setFont(Font font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    // 0: as many lines as the text needs.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);

    Size intrinsicContentSize() const override;
    Size intrinsicContentSize(double widthLimit) const override;
    Size sizeThatFits(Size size) const override;
    void draw(QPainter& painter) const override;
    Rect contentExtent() const override;
    const PropertyTable& properties() const override;

private:
    std::string text_;
    QString qtext_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::label();
    TextAlignment alignment_ = TextAlignment::natural;
    int lines_ = 1;
    // The limit cachedSize_ was measured for: a width, -1 for no limit, or -2 when nothing valid
    // is cached.
    mutable double cachedLimit_ = -2;
    mutable Size cachedSize_;
    mutable TextBlock block_;
};

}  // namespace ui
