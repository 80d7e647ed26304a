/*
 * Takes a controller from loading its view, through appearance and containment, to modal
 * presentation and dismissal. An appearance change is a begin call matched by an end call, and for
 * an animated change the end waits until the animation is done. Presenting and dismissing act on
 * the outermost parent: they place the views, begin the transitions, and finish them in the
 * closure handed to animatePresentation. Children and the presented controller are held strongly,
 * parent and presenter weakly, so the links form no ownership cycle.
 */
#include "platform/ui/controllers/ViewController.h"

#include <algorithm>

#include "platform/core/Console.h"
#include "platform/core/MainQueue.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/TabBarController.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/host/HostWindow.h"
#include "platform/ui/view/Animation.h"

namespace ui {
namespace {
// One count for all controllers. Each transitionStarted needs exactly one transitionEnded, or the
// count never comes back to zero.
int inFlight = 0;

// Sizes stop at zero when the insets exceed the rect: a width of 10 with 8 left and 6 right gives
// 0, not -4.
Rect insetRect(Rect r, EdgeInsets e) {
    return {r.x + e.left, r.y + e.top, std::max(0.0, r.width - e.left - e.right),
            std::max(0.0, r.height - e.top - e.bottom)};
}
}  // namespace

ViewController::ViewController() = default;

// The deleter that make installs. Off the main thread the delete is queued, so the object outlives
// its last shared_ptr for a while, though weak pointers to it have already expired.
void ViewController::destroyOnMainThread(ViewController* controller) {
    if (core::MainQueue::isMainThread()) {
        delete controller;
    } else {
        core::MainQueue::async([controller] { delete controller; });
    }
}

ViewController::~ViewController() {
    for (auto& child : children_) child->parent_.reset();
}

std::shared_ptr<View> ViewController::view() {
    if (!view_) loadView();
    // An overriding loadView or a view loader may install nothing; an empty view then stands in,
    // so viewDidLoad has one to work on.
    if (!view_) view_ = std::make_shared<View>();
    if (!didLoad_) {
        // Set before the call, so a viewDidLoad that itself calls view() does not run again. The
        // flag is separate from view_ because a view installed through setView skips loadView but
        // still needs viewDidLoad.
        didLoad_ = true;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    view_ = std::move(view);
    // A guide made before the view existed, or left in the previous view, moves into the new one,
    // beneath its other subviews.
    if (safeArea_ && view_) {
        view_->insertSubview(safeArea_, 0);
        updateSafeArea();
    }
}

void ViewController::loadView() {
    if (viewLoader_) {
        setView(viewLoader_(*this));
        return;
    }
    // The default size is only a starting frame; Window or a presentation sets the real one when
    // it places the view.
    auto v = std::make_shared<View>(Rect{0, 0, HostWindow::kDefaultWidth, HostWindow::kDefaultHeight});
    v->setBackgroundColor(Color::systemBackground());
    setView(std::move(v));
}

// Appearance.

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // Repeated steps stop here, but a disappearing controller may turn back: it then gets
        // viewWillAppear without a viewDidDisappear before it.
        if (appearance_ == Appearance::shown || appearance_ == Appearance::appearing) return;
        // Loading comes first, so viewDidLoad has run before viewWillAppear.
        view();
        appearance_ = Appearance::appearing;
        // Kept for endAppearanceTransition, which takes no argument but must pass the same value
        // on.
        appearanceAnimated_ = animated;
        // The insets depend on the parent or window, which may have changed while the controller
        // was hidden; the guide is placed before viewWillAppear can read it.
        updateSafeArea();
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::hidden || appearance_ == Appearance::disappearing) return;
        appearance_ = Appearance::disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (auto& child : shownChildren()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::appearing) {
        appearance_ = Appearance::shown;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::disappearing) {
        appearance_ = Appearance::hidden;
        viewDidDisappear(appearanceAnimated_);
    } else {
        return;
    }
    // Walks a copy, since a callback may add or remove children. Unlike the begin call this
    // reaches every child; one that never began is still shown or hidden and ignores it.
    for (auto& child : std::vector<std::shared_ptr<ViewController>>(children_)) child->endAppearanceTransition();
}

int ViewController::transitionsInFlight() { return inFlight; }
void ViewController::transitionStarted() { ++inFlight; }
void ViewController::transitionEnded() { --inFlight; }

// Containment.

void ViewController::addChild(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this) return;
    // Leaving the old parent first keeps a child in one list only. Adding it again to the same
    // parent moves it to the end.
    child->removeFromParent();
    // weak_from_this is empty until a shared_ptr owns this controller, so adding children in a
    // constructor would leave them without a parent link.
    child->parent_ = weak_from_this();
    children_.push_back(std::move(child));
}

void ViewController::removeFromParent() {
    auto p = parent_.lock();
    if (!p) return;
    // The parent's list may hold the last reference; this one keeps the controller alive until
    // parent_ is reset.
    auto keep = shared_from_this();
    auto& list = p->children_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    parent_.reset();
}

NavigationController* ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller does not find itself, and the
    // nearest one wins.
    for (auto p = parent(); p; p = p->parent()) {
        if (auto* nav = dynamic_cast<NavigationController*>(p.get())) return nav;
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (auto p = parent(); p; p = p->parent()) {
        if (auto* tabs = dynamic_cast<TabBarController*>(p.get())) return tabs;
    }
    return nullptr;
}

// Without a loaded view there is nothing to resign, so this reports success rather than loading
// one.
bool ViewController::endEditing() { return view_ ? view_->endEditing() : true; }

// Safe area.

EdgeInsets ViewController::safeAreaInsets() const {
    // Insets come from above: each parent decides through safeAreaForChild, up to the outermost
    // controller, which asks its window. With neither parent nor window they are zero.
    if (auto p = parent()) return p->safeAreaForChild(*this);
    if (Window* w = window()) return w->safeAreaInsets();
    return {};
}

EdgeInsets ViewController::safeAreaForChild(const ViewController&) const { return safeAreaInsets(); }

std::shared_ptr<View> ViewController::safeAreaGuide() {
    if (!safeArea_) {
        safeArea_ = std::make_shared<View>();
        safeArea_->setUserInteractionEnabled(false);
        safeArea_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
        // Without a view the guide waits, and setView inserts it later.
        if (view_) view_->insertSubview(safeArea_, 0);
        updateSafeArea();
    }
    return safeArea_;
}

void ViewController::updateSafeArea() {
    // With bounds of 390 × 844 and insets of 47 above and 34 below, the guide starts at y 47 and
    // is 763 high.
    if (safeArea_ && view_) safeArea_->setFrame(insetRect(view_->bounds(), safeAreaInsets()));
    for (auto& child : children_) child->updateSafeArea();
}

// Presentation.

Window* ViewController::window() const {
    // Window sets window_ on its root controller only; the others climb through parents first,
    // then presenters.
    if (auto w = window_.lock()) return w.get();
    if (auto p = parent()) return p->window();
    if (auto presenter = presenting_.lock()) return presenter->window();
    return nullptr;
}

ViewController* ViewController::presentationRoot() {
    ViewController* root = this;
    while (auto p = root->parent()) root = p.get();
    return root;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    // The presenter link sits on the outermost presented container, so a controller nested inside
    // it must look upwards.
    for (const ViewController* c = this; c != nullptr; c = c->parent().get()) {
        if (auto presenter = c->presenting_.lock()) return presenter;
    }
    return nullptr;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    if (!controller) return;
    ViewController* presenter = presentationRoot();
    Window* w = presenter->window();
    // Refuses when the presenter is busy, when the controller is already presented or has a
    // parent, or when there is no window. The completion is then not run.
    if (presenter->presented_ || controller->presenting_.lock() || controller->parent() || w == nullptr) {
        core::Console::print(w == nullptr ? "⚠️ Attempt to present a view controller whose presenter is not in a window"
                                          : "⚠️ Attempt to present a view controller on one that is already presenting");
        return;
    }
    auto self = presenter->shared_from_this();
    // The keyboard leaves the covered screen, so keys reach the presented one.
    presenter->endEditing();
    // Both links are set before the view loads, so viewDidLoad can already find the window and its
    // insets.
    presenter->presented_ = controller;
    controller->presenting_ = self;

    auto shown = controller->view();
    shown->setFrame(w->view().bounds());
    shown->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    w->view().addSubview(shown);

    const bool covers = controller->modalPresentationStyle == ModalPresentationStyle::fullScreen;
    // What stays above a visible screen draws at the elevated level, so it stands apart in dark.
    if (!covers) shown->setInterfaceLevel(InterfaceLevel::elevated);
    if (covers) presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    transitionStarted();
    // The closure holds both controllers until the animation ends. Only then does a covered
    // presenter's view leave, so it stays visible behind the incoming one. The count drops before
    // the completion runs, which therefore no longer sees this transition in it.
    controller->animatePresentation(true, animated, [self, controller, covers, completion = std::move(completion)] {
        if (covers && self->view_) self->view_->removeFromSuperview();
        controller->endAppearanceTransition();
        if (covers) self->endAppearanceTransition();
        transitionEnded();
        if (completion) completion();
    });
}

void ViewController::removePresentedChain() {
    auto shown = presented_;
    if (!shown) return;
    // The topmost goes first: if A presents B and B presents C, a call on A removes C, then B.
    shown->removePresentedChain();
    shown->beginAppearanceTransition(false, false);
    if (shown->view_) shown->view_->removeFromSuperview();
    shown->endAppearanceTransition();
    shown->presenting_.reset();
    presented_.reset();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    ViewController* root = presentationRoot();
    if (!root->presented_) {
        // Nothing presented here: this controller (or its container) is the one to dismiss.
        if (auto presenter = root->presenting_.lock()) presenter->dismissViewController(animated, std::move(completion));
        return;
    }
    auto self = root->shared_from_this();
    auto shown = root->presented_;
    // A second dismissal during the animation is ignored along with its completion.
    if (shown->transitioning_) return;
    shown->transitioning_ = true;
    // Whatever lies above the dismissed controller vanishes at once, so a single view animates.
    shown->removePresentedChain();
    const bool covers = shown->modalPresentationStyle == ModalPresentationStyle::fullScreen;
    Window* w = root->window();
    if (covers && w != nullptr && root->view_) {
        // The window may have changed size while this view was out of it.
        root->view_->setFrame(w->view().bounds());
        root->view_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
        const auto& subs = w->view().subviews();
        const auto at = std::find(subs.begin(), subs.end(), shown->view_);
        // Takes the index of the outgoing view, which shifts up by one and so stays on top while
        // it animates away.
        w->view().insertSubview(root->view_, static_cast<std::size_t>(at - subs.begin()));
    }
    shown->beginAppearanceTransition(false, animated);
    if (covers) root->beginAppearanceTransition(true, animated);
    transitionStarted();
    shown->animatePresentation(false, animated, [self, shown, covers, completion = std::move(completion)] {
        // Held until now, so the root refuses a new presentation while the dismissal runs.
        self->presented_.reset();
        shown->presenting_.reset();
        shown->transitioning_ = false;
        if (shown->view_) shown->view_->removeFromSuperview();
        if (covers) self->endAppearanceTransition();
        shown->endAppearanceTransition();
        transitionEnded();
        if (completion) completion();
    });
}

void ViewController::animatePresentation(bool presenting, bool animated, std::function<void()> done) {
    auto v = view_;
    // Without animation done runs before this returns, so the caller's completion also runs inside
    // the present or dismiss call.
    if (!animated || !v) {
        done();
        return;
    }
    const bool dissolve = modalTransitionStyle == ModalTransitionStyle::crossDissolve;
    const double height = v->bounds().height;
    if (presenting) {
        // The starting state must not animate itself. For a height of 844 the view jumps 844 down,
        // then slides up to 0. A dismissal needs no such step, as it starts from where the view
        // is.
        performWithoutAnimation([&] {
            if (dissolve) {
                v->setAlpha(0);
            } else {
                v->setTransform(AffineTransform::translation(0, height));
            }
        });
    }
    animate(
        kPresentationSeconds, 0, presenting ? TimingCurve::easeOut() : TimingCurve::easeIn(),
        [&] {
            if (dissolve) {
                v->setAlpha(presenting ? 1 : 0);
            } else {
                v->setTransform(presenting ? AffineTransform::identity() : AffineTransform::translation(0, height));
            }
        },
        [v, done = std::move(done), presenting](bool) {
            // Runs whether or not the animation finished. On a dismissal it takes the view off the
            // window, so the reset below cannot flash it back on screen.
            done();
            if (!presenting) {
                // The view may be shown again later; it leaves the window as it came.
                v->setAlpha(1);
                v->setTransform(AffineTransform::identity());
            }
        });
}

}  // namespace ui
