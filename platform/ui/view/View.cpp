/*
 * Keeps a tree of views with their geometry, appearance, responders and layout requests. Setters
 * compare, invalidate, tell the Animator of the old and new values where the property animates,
 * and then store the new one; the presentation getters read the animated value back, and hit
 * testing and coordinate conversion use those. Requests for layout or display climb to the root,
 * which holds the host and the flag that LayoutEngine checks. Parents own their subviews through
 * shared pointers, while the link back to the parent is a plain pointer that removal and
 * destruction clear.
 */
#include "platform/ui/view/View.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/core/MainQueue.h"
#include "platform/ui/view/Animation.h"
#include "platform/ui/view/Constraint.h"
#include "platform/ui/view/GestureRecognizer.h"
#include "platform/ui/view/LayoutEngine.h"

namespace ui {
namespace {
using Property = Animator::Property;
using Value = Animator::Value;

// The order of numbers here is the order in which the presentation getters read them back.
Value encode(Point p) { return {p.x, p.y}; }
Value encode(Rect r) { return {r.x, r.y, r.width, r.height}; }
Value encode(double d) { return {d}; }
Value encode(const AffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
// Every variant, so that a colour animating across a switch of appearance or level keeps its own.
Value encode(const std::optional<Color>& c) {
    // Twelve numbers: red, green, blue and alpha at 0–3 for light, 4–7 for dark and 8–11 for
    // elevated dark. decodeColor relies on this order. No colour counts as fully transparent, so a
    // fade from or to none has numbers to run between.
    Value v{};
    std::size_t i = 0;
    for (auto [appearance, level] : {std::pair{Appearance::light, InterfaceLevel::base},
                                     std::pair{Appearance::dark, InterfaceLevel::base},
                                     std::pair{Appearance::dark, InterfaceLevel::elevated}}) {
        const QColor q = c ? c->resolved(appearance, level) : QColor(0, 0, 0, 0);
        for (double component : {q.redF(), q.greenF(), q.blueF(), q.alphaF()}) v[i++] = component;
    }
    return v;
}
Color decodeColor(const Value& v) {
    return Color::dynamic(Color(v[0], v[1], v[2], v[3]), Color(v[4], v[5], v[6], v[7]), Color(v[8], v[9], v[10], v[11]));
}

// Shared by all trees, so there is one first responder at a time. Weak, so that holding the focus
// does not keep a view alive.
std::weak_ptr<View> currentFirstResponder;
}  // namespace

View::View() : layer_(std::make_unique<Layer>()) {
    assert(core::MainQueue::isMainThread() && "views live on the main thread");
    layer_->setOwner(this);
}

View::View(Rect frame) : View() { setFrame(frame); }

View::~View() {
    Animator::shared().viewDestroyed(*this);
    // Loops over copies, so the walk stays valid even if deactivating a constraint edits the
    // lists.
    for (Constraint* c : std::vector<Constraint*>(referencedBy_)) c->setActive(false);
    for (auto& c : std::vector<std::shared_ptr<Constraint>>(constraints_)) c->setActive(false);
    // Subviews and recognizers may be held elsewhere and outlive this view, so their plain
    // pointers to it must be cleared.
    for (auto& sub : subviews_) sub->superview_ = nullptr;
    for (auto& g : gestureRecognizers_) g->attach(nullptr);
}

// Derived from centre, bounds size and transform, never stored. With bounds 100 by 40, centre (60,
// 30) and a quarter turn, the corners reach ±20 across and ±50 down, so the frame is {40, -20, 40,
// 100}.
Rect View::frame() const {
    const Rect b{0, 0, bounds_.width, bounds_.height};
    if (transform_.isIdentity()) return {center_.x - b.width / 2, center_.y - b.height / 2, b.width, b.height};
    // The box around the transformed bounds, the transform applied about the centre.
    const Point corners[4] = {{-b.width / 2, -b.height / 2}, {b.width / 2, -b.height / 2},
                              {-b.width / 2, b.height / 2}, {b.width / 2, b.height / 2}};
    // Start beyond any real coordinate, so the first corner replaces all four.
    double l = 1e300, t = 1e300, r = -1e300, btm = -1e300;
    for (Point c : corners) {
        const Point p = transform_.apply(c);
        l = std::min(l, p.x);
        r = std::max(r, p.x);
        t = std::min(t, p.y);
        btm = std::max(btm, p.y);
    }
    return {center_.x + l, center_.y + t, r - l, btm - t};
}

// The bounds origin is kept, so a scrolled view stays scrolled. {10, 20, 100, 40} becomes a 100 by
// 40 bounds and centre (60, 40). The size goes to the bounds as given, whatever the transform, so
// frame() returns the same rectangle when the transform is the identity.
void View::setFrame(Rect frame) {
    setBounds({bounds_.x, bounds_.y, frame.width, frame.height});
    setCenter({frame.x + frame.width / 2, frame.y + frame.height / 2});
}

void View::setBounds(Rect bounds) {
    if (bounds == bounds_) return;
    // Comes before the new value is stored, so the host is told of the damage while the view still
    // has its old geometry.
    invalidate(Invalidation::display);
    // Starts from the value on show, so a change made during an animation continues from there. It
    // must be read before the store, because without an animation it is bounds_ itself.
    Animator::shared().willChange(*this, Property::bounds, encode(presentationBounds()), encode(bounds));
    const Size old = bounds_.size();
    bounds_ = bounds;
    // A new origin alone, as in scrolling, resizes no subview and asks for no layout.
    if (old != bounds.size()) {
        // Needs the new bounds_ in place, since it works out the growth against the old size.
        applyAutoresizing(old);
        // LayoutEngine sets solved frames through here too, so a view resized by its constraints
        // gets its layoutSubviews call in the same round.
        setNeedsLayout();
        if (superview_ != nullptr && !autoresizingToConstraints_) superview_->invalidate(Invalidation::layout);
    }
}

void View::setCenter(Point center) {
    if (center == center_) return;
    invalidate(Invalidation::display);
    Animator::shared().willChange(*this, Property::center, encode(presentationCenter()), encode(center));
    center_ = center;
}

void View::setTransform(AffineTransform transform) {
    if (transform == transform_) return;
    invalidate(Invalidation::display);
    Animator::shared().willChange(*this, Property::transform, encode(presentationTransform()), encode(transform));
    transform_ = transform;
}

void View::setAlpha(double alpha) {
    if (alpha == alpha_) return;
    invalidate(Invalidation::display);
    Animator::shared().willChange(*this, Property::alpha, encode(presentationAlpha()), encode(alpha));
    alpha_ = alpha;
}

void View::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    invalidate(Invalidation::display);
    // Not passed to the Animator: hiding takes effect at once.
    hidden_ = hidden;
}

void View::setBackgroundColor(std::optional<Color> color) {
    if (color == backgroundColor_) return;
    invalidate(Invalidation::display);
    Animator::shared().willChange(*this, Property::backgroundColor, encode(presentationBackgroundColor()),
                                  encode(color));
    backgroundColor_ = std::move(color);
}

void View::setTintColor(std::optional<Color> color) {
    tint_ = std::move(color);
    invalidate(Invalidation::display);
}

// The nearest tint wins, starting with the view itself, so clearing a view's tint makes it inherit
// again.
Color View::effectiveTintColor() const {
    for (const View* v = this; v != nullptr; v = v->superview_) {
        if (v->tint_) return *v->tint_;
    }
    return Color::systemBlue();
}

void View::setInterfaceLevel(std::optional<InterfaceLevel> level) {
    if (level == level_) return;
    level_ = level;
    invalidate(Invalidation::display);
}

// Inherited like the tint: an unset level takes that of the nearest ancestor with one.
InterfaceLevel View::effectiveInterfaceLevel() const {
    for (const View* v = this; v != nullptr; v = v->superview_) {
        if (v->level_) return *v->level_;
    }
    return InterfaceLevel::base;
}

// The animated value while the Animator has one, else the stored value. The other presentation
// getters follow the same rule.
Rect View::presentationBounds() const {
    if (auto v = Animator::shared().presentation(*this, Property::bounds)) return {(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
    return bounds_;
}

Point View::presentationCenter() const {
    if (auto v = Animator::shared().presentation(*this, Property::center)) return {(*v)[0], (*v)[1]};
    return center_;
}

AffineTransform View::presentationTransform() const {
    if (auto v = Animator::shared().presentation(*this, Property::transform))
        return {(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]};
    return transform_;
}

double View::presentationAlpha() const {
    if (auto v = Animator::shared().presentation(*this, Property::alpha)) return (*v)[0];
    return alpha_;
}

std::optional<Color> View::presentationBackgroundColor() const {
    if (auto v = Animator::shared().presentation(*this, Property::backgroundColor)) return decodeColor(*v);
    return backgroundColor_;
}

// Leaves the transform out, unlike frame().
Rect View::presentationFrame() const {
    const Point c = presentationCenter();
    const Rect b = presentationBounds();
    return {c.x - b.width / 2, c.y - b.height / 2, b.width, b.height};
}

// Properties by name.

const PropertyTable& View::viewProperties() {
    // Built once, on first use, and then kept, so a subclass's table can point to it as its base.
    static const PropertyTable table = [] {
        PropertyTable t;
        t.value<std::string, View>("accessibilityIdentifier", &View::accessibilityIdentifier,
                                   [](View& v, const std::string& s) { v.setAccessibilityIdentifier(s); });
        t.value<int, View>("tag", &View::tag, &View::setTag);
        t.value<double, View>("cornerRadius", &View::cornerRadius, &View::setCornerRadius);
        t.value<double, View>("borderWidth", &View::borderWidth, &View::setBorderWidth);
        t.value<double, View>("shadowRadius", &View::shadowRadius, &View::setShadowRadius);
        // Goes through the ordinary setter, so a change by name invalidates and animates like a
        // direct call.
        t.value<double, View>("alpha", &View::alpha, &View::setAlpha);
        t.value<float, View>("shadowOpacity", &View::shadowOpacity, &View::setShadowOpacity);
        t.value<Size, View>("shadowOffset", &View::shadowOffset, &View::setShadowOffset);
        t.value<std::optional<Color>, View>("borderColor", &View::borderColor, &View::setBorderColor);
        t.value<std::optional<Color>, View>("shadowColor", &View::shadowColor, &View::setShadowColor);
        t.value<std::optional<Color>, View>("backgroundColor", &View::backgroundColor, &View::setBackgroundColor);
        t.value<std::optional<Color>, View>("tintColor", &View::tintColor, &View::setTintColor);
        t.value<int, View>(
            "maskedCorners", [](const View& v) { return static_cast<int>(v.layer().maskedCorners()); },
            [](View& v, int corners) { v.layer().setMaskedCorners(static_cast<unsigned>(corners)); });
        t.value<bool, View>("hidden", &View::isHidden, &View::setHidden);
        t.value<bool, View>("clipsToBounds", &View::clipsToBounds, &View::setClipsToBounds);
        t.value<bool, View>("userInteractionEnabled", &View::isUserInteractionEnabled, &View::setUserInteractionEnabled);
        return t;
    }();
    return table;
}

const PropertyTable& View::properties() const { return viewProperties(); }

// False for an unknown name or a value of the wrong type.
bool View::setValue(std::string_view name, const PropertyValue& value) {
    const auto* entry = properties().find(name);
    return entry != nullptr && entry->second(*this, value);
}

std::optional<PropertyValue> View::value(std::string_view name) const {
    const auto* entry = properties().find(name);
    if (entry == nullptr) return std::nullopt;
    return entry->first(*this);
}

// The tree.

void View::addSubview(std::shared_ptr<View> view) { insertSubview(std::move(view), subviews_.size()); }

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
    // A null view, or the view itself, is ignored.
    if (!view || view.get() == this) return;
    if (view->superview_ == this) {
        auto& list = subviews_;
        auto it = std::find(list.begin(), list.end(), view);
        const std::size_t from = static_cast<std::size_t>(it - list.begin());
        list.erase(it);
        // The index counts positions before the view was taken out. Moving A to 2 in [A, B, C]
        // leaves [B, C] and index 1, giving [B, A, C]: still in front of B and behind C. Without
        // the step it would land last.
        if (index > from) --index;
        // An index past the end means the front. A reorder within one parent calls no
        // didMoveToSuperview and asks for no layout.
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(index, list.size())), view);
        view->invalidate(Invalidation::display);
        return;
    }
    auto keep = view;
    // Leaves the old parent first, so a view has one parent at a time. A view that had one gets
    // didMoveToSuperview twice: here with no superview, then below with the new one.
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())), view);
    view->didMoveToSuperview();
    // Comes after the link to the parent is set, so that both requests reach the root and host of
    // the new tree.
    invalidate(Invalidation::layout);
    view->invalidate(Invalidation::display);
}

void View::bringSubviewToFront(const View& view) {
    // The end of the list is the front, which hitTest tries first. A view that is not a direct
    // subview is ignored.
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == &view; });
    if (it == subviews_.end()) return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    keep->invalidate(Invalidation::display);
}

void View::removeFromSuperview() {
    if (superview_ == nullptr) return;
    // Done while the view is still attached, so the redraw that resigning asks for reaches the
    // host. It covers the view itself as well as its descendants.
    if (auto responder = currentFirstResponder.lock(); responder && responder->isDescendantOf(*this)) {
        responder->resignFirstResponder();
    }
    // What it painted goes with it.
    invalidate(Invalidation::display);
    View* parent = superview_;
    // The parent's list may hold the last other reference; without this one the view could be
    // destroyed before didMoveToSuperview runs. It requires the view to be owned by a shared_ptr.
    auto keep = shared_from_this();
    auto& list = parent->subviews_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    superview_ = nullptr;
    // Called on the parent, because the removed view is now the root of its own tree and no longer
    // reaches the host.
    parent->invalidate(Invalidation::layout);
    didMoveToSuperview();
}

// A view counts as its own descendant; endEditing and removeFromSuperview depend on that.
bool View::isDescendantOf(const View& ancestor) const {
    for (const View* v = this; v != nullptr; v = v->superview_) {
        if (v == &ancestor) return true;
    }
    return false;
}

View& View::rootView() {
    View* v = this;
    while (v->superview_ != nullptr) v = v->superview_;
    return *v;
}

const View& View::rootView() const { return const_cast<View*>(this)->rootView(); }

// Searches depth first, the view before its subviews and those from back to front, so the first of
// several equal identifiers is returned.
std::shared_ptr<View> View::viewWithIdentifier(std::string_view identifier) {
    if (identifier_ == identifier) return shared_from_this();
    for (const auto& sub : subviews_) {
        if (auto found = sub->viewWithIdentifier(identifier)) return found;
    }
    return nullptr;
}

// Coordinates.

Point View::pointFromSuperview(Point p) const {
    // Uses the presentation values, so a moving view is hit where it is on show. With centre (100,
    // 50), bounds {0, 0, 40, 20} and no transform, (110, 55) is (10, 5) from the centre and so
    // (30, 15) inside. A bounds origin of (0, 30) would make it (30, 45).
    const Point c = presentationCenter();
    const Rect b = presentationBounds();
    const Point local = presentationTransform().inverted().apply({p.x - c.x, p.y - c.y});
    return {local.x + b.x + b.width / 2, local.y + b.y + b.height / 2};
}

namespace {
// Maps a point in the view's own coordinates into its superview's.
Point toSuperview(const View& v, Point p) {
    // The exact inverse of pointFromSuperview: the transform acts about the middle of the bounds,
    // so that is subtracted before it and the centre added after.
    const Point c = v.presentationCenter();
    const Rect b = v.presentationBounds();
    const Point m = v.presentationTransform().apply({p.x - b.x - b.width / 2, p.y - b.y - b.height / 2});
    return {m.x + c.x, m.y + c.y};
}
}  // namespace

Point View::convertPoint(Point point, const View* to) const {
    // Up to the root, then down to the target.
    Point p = point;
    // Stops below the root, so a null target means the root's own coordinates and the root's
    // centre and transform play no part.
    for (const View* v = this; v->superview_ != nullptr; v = v->superview_) p = toSuperview(*v, p);
    if (to == nullptr) return p;
    return to->convertPointFrom(p, nullptr);
}

Point View::convertPointFrom(Point point, const View* from) const {
    // Calls convertPoint with a null target, which does not call back here, so the two functions
    // cannot recurse endlessly. The views need a common root for the result to mean anything.
    Point p = from ? from->convertPoint(point, nullptr) : point;
    std::vector<const View*> chain;
    for (const View* v = this; v->superview_ != nullptr; v = v->superview_) chain.push_back(v);
    // The chain was gathered from the view upwards, so it is walked backwards to descend from the
    // root's child to this view.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->pointFromSuperview(p);
    return p;
}

// All four corners are needed, since after a rotation any of them can be the outermost. The result
// is the box around them: a 100 by 40 rectangle turned a quarter becomes 40 by 100.
Rect View::convertRect(Rect rect, const View* to) const {
    const Point a = convertPoint(rect.origin(), to);
    const Point b = convertPoint({rect.maxX(), rect.maxY()}, to);
    const Point c = convertPoint({rect.maxX(), rect.y}, to);
    const Point d = convertPoint({rect.x, rect.maxY()}, to);
    const double l = std::min({a.x, b.x, c.x, d.x}), t = std::min({a.y, b.y, c.y, d.y});
    return {l, t, std::max({a.x, b.x, c.x, d.x}) - l, std::max({a.y, b.y, c.y, d.y}) - t};
}

// Hit testing.

bool View::pointInside(Point point) const {
    const Rect b = presentationBounds();
    return b.contains(point);
}

// Takes a point in this view's coordinates. The alpha tested is the one on show, so a view fading
// in starts to take hits at 0.01.
std::shared_ptr<View> View::hitTest(Point point) {
    if (hidden_ || !userInteraction_ || presentationAlpha() < 0.01) return nullptr;
    // Checked before the subviews, so the part of a subview that lies outside this view takes no
    // hits.
    if (!pointInside(point)) return nullptr;
    // Front to back. When no subview takes the point, this view does.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        if (auto hit = (*it)->hitTest((*it)->pointFromSuperview(point))) return hit;
    }
    return shared_from_this();
}

// Responders.

void View::touchesBegan(const Touch& touch) {
    // Touches climb from parent to parent by default, unchanged, and are dropped at the root.
    if (superview_) superview_->touchesBegan(touch);
}
void View::touchesMoved(const Touch& touch) {
    if (superview_) superview_->touchesMoved(touch);
}
void View::touchesEnded(const Touch& touch) {
    if (superview_) superview_->touchesEnded(touch);
}
void View::touchesCancelled(const Touch& touch) {
    if (superview_) superview_->touchesCancelled(touch);
}

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    if (isFirstResponder()) return true;
    // The current responder can refuse to give way; it then stays and this view gets false.
    if (auto current = currentFirstResponder.lock(); current && !current->resignFirstResponder()) return false;
    // Set before didBecomeFirstResponder, so isFirstResponder is already true in that call.
    currentFirstResponder = weak_from_this();
    invalidate(Invalidation::display);
    didBecomeFirstResponder();
    return true;
}

bool View::resignFirstResponder() {
    // Having nothing to give up counts as success.
    if (!isFirstResponder()) return true;
    currentFirstResponder.reset();
    invalidate(Invalidation::display);
    didResignFirstResponder();
    return true;
}

bool View::isFirstResponder() const {
    // A destroyed responder locks to null, which never equals this.
    auto current = currentFirstResponder.lock();
    return current.get() == this;
}

std::shared_ptr<View> View::firstResponder() { return currentFirstResponder.lock(); }

bool View::endEditing() {
    auto current = currentFirstResponder.lock();
    // False when the responder inside this view refuses; true when none is inside.
    if (current && current->isDescendantOf(*this)) return current->resignFirstResponder();
    return true;
}

// Unlike touches and wheel movements, keys do not climb to the superview here.
bool View::keyPressed(const KeyPress&) { return false; }
void View::insertText(const std::string&) {}
void View::wheel(Point delta) {
    if (superview_) superview_->wheel(delta);
}

bool View::contextMenuRequested(Point windowPoint) {
    // The point is in window coordinates, so it passes up unconverted. False once the root has
    // been asked.
    return superview_ != nullptr && superview_->contextMenuRequested(windowPoint);
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer || recognizer->view() == this) return;
    // A recognizer belongs to one view at a time. Removal detaches it, so this must come before
    // the attach below.
    if (View* old = recognizer->view()) old->removeGestureRecognizer(*recognizer);
    recognizer->attach(this);
    gestureRecognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer) {
    auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                           [&](const auto& g) { return g.get() == &recognizer; });
    if (it == gestureRecognizers_.end()) return;
    (*it)->attach(nullptr);
    gestureRecognizers_.erase(it);
}

// Layout.

void View::setTranslatesAutoresizingMaskIntoConstraints(bool value) {
    // With false, LayoutEngine gives the view solver variables if a constraint names it; with
    // true, its present geometry enters the equations as constants.
    autoresizingToConstraints_ = value;
    setNeedsLayout();
}

Size View::intrinsicContentSize() const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }
// Ignores the width by default. LayoutEngine calls this form, so a view whose height follows its
// width answers here.
Size View::intrinsicContentSize(double) const { return intrinsicContentSize(); }

void View::invalidateIntrinsicContentSize() {
    // Forgets the last solved width, so the next solve finds its width different and measures the
    // height again.
    layoutWidth_ = -1;
    if (!autoresizingToConstraints_) setNeedsLayout();
}

// A negative dimension means there is no intrinsic one, and the current size stands in: {80, -1}
// in bounds of 200 by 30 gives {80, 30}.
Size View::sizeThatFits(Size) const {
    const Size s = intrinsicContentSize();
    return {s.width < 0 ? bounds_.width : s.width, s.height < 0 ? bounds_.height : s.height};
}

void View::sizeToFit() {
    const Size s = sizeThatFits(bounds_.size());
    const Rect f = frame();
    setFrame({f.x, f.y, s.width, s.height});
}

// Index 0 is horizontal and 1 vertical. The priority goes to the solver row that keeps the view no
// larger than its content; compression resistance goes to the row that keeps it no smaller.
float View::contentHuggingPriority(LayoutAxis axis) const { return hugging_[axis == LayoutAxis::vertical]; }
void View::setContentHuggingPriority(float p, LayoutAxis axis) {
    hugging_[axis == LayoutAxis::vertical] = p;
    setNeedsLayout();
}
float View::contentCompressionResistancePriority(LayoutAxis axis) const {
    return compression_[axis == LayoutAxis::vertical];
}
void View::setContentCompressionResistancePriority(float p, LayoutAxis axis) {
    compression_[axis == LayoutAxis::vertical] = p;
    setNeedsLayout();
}

void View::layoutSubviews() {}

void View::setNeedsLayout() {
    // Marks this view for its own layoutSubviews call; invalidate then marks just the root, which
    // is what layoutIfNeeded tests.
    needsLayout_ = true;
    invalidate(Invalidation::layout);
}

// Lays out the whole tree from the root, not this branch alone, and does nothing unless the root
// is marked.
void View::layoutIfNeeded() { LayoutEngine::layoutIfNeeded(rootView()); }

void View::setNeedsDisplay() { invalidate(Invalidation::display); }

void View::applyAutoresizing(Size old) {
    const double dw = bounds_.width - old.width, dh = bounds_.height - old.height;
    for (const auto& sub : subviews_) {
        const unsigned m = sub->autoresizingMask_;
        // Views placed by constraints get their frames from LayoutEngine, so they are left out
        // here.
        if (!sub->autoresizingToConstraints_ || m == kAutoresizingNone) continue;
        Rect f = sub->frame();
        auto distribute = [](double delta, bool lead, bool size, bool trail, double& pos, double& len) {
            // The growth is split evenly among the flexible parts. For 60 more points, flexible
            // left margin and width give 30 to each, while flexible left and right margins move
            // the view by 30 and keep its size. The right or bottom share needs no write, as it is
            // the space left over.
            const int parts = int(lead) + int(size) + int(trail);
            if (parts == 0) return;
            const double share = delta / parts;
            if (lead) pos += share;
            if (size) len += share;
        };
        distribute(dw, m & kFlexibleLeftMargin, m & kFlexibleWidth, m & kFlexibleRightMargin, f.x, f.width);
        distribute(dh, m & kFlexibleTopMargin, m & kFlexibleHeight, m & kFlexibleBottomMargin, f.y, f.height);
        // A changed size reaches applyAutoresizing of the subview through setBounds, so the growth
        // passes down the tree.
        sub->setFrame(f);
    }
}

void View::draw(QPainter&) const {}

// Read from the root, so it is null for a tree that is in no host.
ViewHost* View::host() const { return rootView().host_; }

void View::invalidate(Invalidation what) {
    assert(core::MainQueue::isMainThread() && "views change on the main thread only");
    View& root = rootView();
    // Recorded before the host is checked, so a tree without a host still remembers that it needs
    // a layout.
    if (what == Invalidation::layout) root.needsLayout_ = true;
    if (root.host_ == nullptr) return;
    // A layout request schedules a frame without marking any area as damaged.
    if (what == Invalidation::display) root.host_->damage(*this);
    root.host_->scheduleFrame(what);
}

}  // namespace ui
