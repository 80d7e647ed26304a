#pragma once

#include "platform/ui/lists/ReusePool.h"

#include <memory>
#include <string>

#include "platform/ui/view/View.h"

namespace ui {

// One row of a table: a content view for the row's own views, a selected look, a separator.
// Made by the table from a registered class or prototype and reused for other rows.
class TableViewCell : public View {
public:
    enum class SelectionStyle { none, standard };
    // How long the selected look takes to fade after an animated deselect.
    static constexpr double kDeselectDuration = 0.25;

    explicit TableViewCell(std::string reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // The row's own views go here; it fills the cell.
    View& contentView() { return *contentView_; }
    std::shared_ptr<View> contentViewHandle() const { return contentView_; }

    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(SelectionStyle style);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);
    // Called before the table hands the cell out again for another row.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    const PropertyTable& properties() const override;

private:
    friend class TableView;
    friend class ReusePool<TableViewCell>;
    void updateSelectedLook(bool animated);
    void setSeparatorVisible(bool visible);

    std::string reuseIdentifier_;
    std::shared_ptr<View> selectedBackground_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> separator_;
    SelectionStyle selectionStyle_ = SelectionStyle::standard;
    bool selected_ = false, highlighted_ = false;
};

}  // namespace ui
