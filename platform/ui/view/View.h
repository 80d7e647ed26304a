#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/graphics/Color.h"
#include "platform/ui/graphics/Geometry.h"
#include "platform/ui/view/Event.h"
#include "platform/ui/view/Layer.h"
#include "platform/ui/view/LayoutAnchor.h"
#include "platform/ui/view/Property.h"

class QPainter;

namespace ui {

class Constraint;
class ViewHost;
class GestureRecognizer;

enum AutoresizingMask : unsigned {
    kAutoresizingNone = 0,
    kFlexibleLeftMargin = 1u << 0,
    kFlexibleWidth = 1u << 1,
    kFlexibleRightMargin = 1u << 2,
    kFlexibleTopMargin = 1u << 3,
    kFlexibleHeight = 1u << 4,
    kFlexibleBottomMargin = 1u << 5,
};

enum class LayoutAxis { horizontal, vertical };

// What a change asks of the window: a new picture, or a layout pass and then a picture.
enum class Invalidation { display, layout };

// A rectangle in a tree of views: geometry, look, layer attributes, layout inputs, touches.
// Views live in shared_ptr; a superview owns its subviews. Main thread only.
class View : public std::enable_shared_from_this<View> {
public:
    static constexpr double kNoIntrinsicMetric = -1;

    View();
    explicit View(Rect frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    template <class T = View, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // Geometry: the frame is derived from centre, bounds size and transform.
    Rect frame() const;
    void setFrame(Rect frame);
    Rect bounds() const { return bounds_; }
    void setBounds(Rect bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    AffineTransform transform() const { return transform_; }
    void setTransform(AffineTransform transform);

    // What is on screen now, with running view animations.
    Rect presentationBounds() const;
    Point presentationCenter() const;
    AffineTransform presentationTransform() const;
    double presentationAlpha() const;
    std::optional<Color> presentationBackgroundColor() const;
    Rect presentationFrame() const;

    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool enabled) { userInteraction_ = enabled; }
    const std::string& accessibilityIdentifier() const { return identifier_; }
    void setAccessibilityIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // The tint: this view's own, else the nearest ancestor's, else system blue.
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> color);
    Color effectiveTintColor() const;
    // The level this view and its subviews resolve their colours at: its own when set, else
    // its superview's, else base.
    std::optional<InterfaceLevel> interfaceLevel() const { return level_; }
    void setInterfaceLevel(std::optional<InterfaceLevel> level);
    InterfaceLevel effectiveInterfaceLevel() const;

    Layer& layer() { return *layer_; }
    const Layer& layer() const { return *layer_; }

    // The inspectable layer attributes, read from and written to the layer unchanged.
    double cornerRadius() const { return layer_->cornerRadius(); }
    void setCornerRadius(double value) { layer_->setCornerRadius(value); }
    double borderWidth() const { return layer_->borderWidth(); }
    void setBorderWidth(double value) { layer_->setBorderWidth(value); }
    std::optional<Color> borderColor() const { return layer_->borderColor(); }
    void setBorderColor(std::optional<Color> color) { layer_->setBorderColor(std::move(color)); }
    double shadowRadius() const { return layer_->shadowRadius(); }
    void setShadowRadius(double value) { layer_->setShadowRadius(value); }
    Size shadowOffset() const { return layer_->shadowOffset(); }
    void setShadowOffset(Size value) { layer_->setShadowOffset(value); }
    std::optional<Color> shadowColor() const { return layer_->shadowColor(); }
    void setShadowColor(std::optional<Color> color) { layer_->setShadowColor(std::move(color)); }
    float shadowOpacity() const { return layer_->shadowOpacity(); }
    void setShadowOpacity(float value) { layer_->setShadowOpacity(value); }

    // Properties by name. setValue returns false for an unknown name or a wrong type.
    bool setValue(std::string_view name, const PropertyValue& value);
    std::optional<PropertyValue> value(std::string_view name) const;
    virtual const PropertyTable& properties() const;
    static const PropertyTable& viewProperties();

    // The tree.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void bringSubviewToFront(const View& view);
    void removeFromSuperview();
    bool isDescendantOf(const View& ancestor) const;
    View& rootView();
    const View& rootView() const;
    std::shared_ptr<View> viewWithIdentifier(std::string_view identifier);

    // Coordinates, through every transform.
    Point convertPoint(Point point, const View* to) const;
    Point convertPointFrom(Point point, const View* from) const;
    Rect convertRect(Rect rect, const View* to) const;
    // Maps a point from the superview's coordinates into this view's.
    Point pointFromSuperview(Point point) const;

    // Hit testing: the deepest visible, interactive view under the point (own coordinates).
    virtual std::shared_ptr<View> hitTest(Point point);
    virtual bool pointInside(Point point) const;

    // Touches and keys. Unhandled touches go to the superview.
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<View> firstResponder();
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
    // Resigns the first responder if it lies in this view's subtree.
    bool endEditing();
    // Keyboard input for the first responder; returns whether it was used.
    virtual bool keyPressed(const KeyPress& key);
    virtual void insertText(const std::string& text);
    virtual void wheel(Point delta);
    // A secondary click (desktop) at a window point; unhandled requests go to the superview.
    // Returns whether a view showed a menu.
    virtual bool contextMenuRequested(Point windowPoint);

    // Recognizers that see this view's touches (and its subviews') before the views do.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // Layout.
    bool translatesAutoresizingMaskIntoConstraints() const { return autoresizingToConstraints_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool value);
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    virtual Size intrinsicContentSize() const;
    // Intrinsic size when the width is limited (labels wrap); defaults to the plain one.
    virtual Size intrinsicContentSize(double widthLimit) const;
    void invalidateIntrinsicContentSize();
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    float contentHuggingPriority(LayoutAxis axis) const;
    void setContentHuggingPriority(float priority, LayoutAxis axis);
    float contentCompressionResistancePriority(LayoutAxis axis) const;
    void setContentCompressionResistancePriority(float priority, LayoutAxis axis);
    // Positions subviews; the default does nothing (constraints and masks are applied for it).
    virtual void layoutSubviews();
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Runs the layout pass of this view's whole tree now if anything asked for one.
    void layoutIfNeeded();
    void setNeedsDisplay();

    XAxisAnchor leadingAnchor() { return {this, Attribute::leading}; }
    XAxisAnchor trailingAnchor() { return {this, Attribute::trailing}; }
    XAxisAnchor leftAnchor() { return {this, Attribute::left}; }
    XAxisAnchor rightAnchor() { return {this, Attribute::right}; }
    XAxisAnchor centerXAnchor() { return {this, Attribute::centerX}; }
    YAxisAnchor topAnchor() { return {this, Attribute::top}; }
    YAxisAnchor bottomAnchor() { return {this, Attribute::bottom}; }
    YAxisAnchor centerYAnchor() { return {this, Attribute::centerY}; }
    DimensionAnchor widthAnchor() { return {this, Attribute::width}; }
    DimensionAnchor heightAnchor() { return {this, Attribute::height}; }
    // Constraints whose first item is this view and that are active.
    const std::vector<std::shared_ptr<Constraint>>& constraints() const { return constraints_; }

    // Draws this view's own content (not its background, border or subviews) into its bounds.
    virtual void draw(QPainter& painter) const;
    // The box, in this view's coordinates, that draw() paints into: the bounds unless the
    // content reaches past them.
    virtual Rect contentExtent() const { return bounds_; }

    // The window that shows this tree, set on the root view by the window.
    ViewHost* host() const;
    void setHost(ViewHost* host) { host_ = host; }
    // Called when the view enters or leaves a tree.
    virtual void didMoveToSuperview() {}
    // Asks the window for a repaint or a layout pass; coalesced into one frame. A repaint covers
    // what this view paints at the time of the call and what it paints at the next frame, so a
    // change that moves or hides painting asks before it is made.
    void invalidate(Invalidation what);

private:
    friend class Constraint;
    friend class LayoutEngine;
    friend class LayoutSystem;
    void applyAutoresizing(Size oldSize);

    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    std::optional<Color> backgroundColor_;
    std::optional<Color> tint_;
    std::optional<InterfaceLevel> level_;
    bool userInteraction_ = true;
    std::string identifier_;
    int tag_ = 0;
    std::unique_ptr<Layer> layer_;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    ViewHost* host_ = nullptr;
    bool autoresizingToConstraints_ = true;
    unsigned autoresizingMask_ = kAutoresizingNone;
    bool needsLayout_ = true;
    float hugging_[2] = {250, 250};
    float compression_[2] = {750, 750};
    std::vector<std::shared_ptr<Constraint>> constraints_;
    // Active constraints of other views that name this view as their second item.
    std::vector<Constraint*> referencedBy_;
    // Set by the layout engine: the width it last gave a view whose height depends on it.
    double layoutWidth_ = -1;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
};

// What the window offers the tree it shows.
class ViewHost {
public:
    virtual ~ViewHost() = default;
    // Asks for one frame (layout when asked, then a repaint) on the next turn.
    virtual void scheduleFrame(Invalidation what) = 0;
    // The next frame repaints what `view` paints now and what it paints then.
    virtual void damage(View& view) = 0;
    // The next frame repaints the whole window (a new appearance, for example).
    virtual void damageAll() = 0;
};

}  // namespace ui
