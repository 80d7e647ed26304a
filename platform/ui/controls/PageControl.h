/*
 * Declares a control that holds a page count and a current index and shows them as dots. It builds
 * on Control's touch tracking, adding its own step when a touch ends, and its setters keep the
 * index within the count.
 */
#pragma once

#include "platform/ui/controls/Control.h"

namespace ui {

// A row of dots, one per page, the current one highlighted; a tap beside it moves one page.
class PageControl : public Control {
public:
    const PropertyTable& properties() const override;
    PageControl();

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);
    Color pageIndicatorTintColor() const { return dotColor_; }
    void setPageIndicatorTintColor(Color color);
    Color currentPageIndicatorTintColor() const { return currentColor_; }
    void setCurrentPageIndicatorTintColor(Color color);

    void touchesEnded(const Touch& touch) override;
    Size intrinsicContentSize() const override;
    void draw(QPainter& painter) const override;

private:
    // current_ counts from 0 and stays below pages_, or is 0 when there are none.
    int pages_ = 0, current_ = 0;
    bool hidesForSinglePage_ = false;
    Color dotColor_ = Color::systemGray4();
    Color currentColor_ = Color::label();
};

}  // namespace ui
