/*
 * Covers a view with a dimmed overlay and an animated card while work is going on. Showing and
 * hiding both hop to the main queue, so they take effect in the order they were queued and touch
 * the shared overlay, card and label pointers only there. A show builds the overlay, then the card
 * inside it, and fades both in; a hide fades them out, removes them and then runs the caller's
 * completion. overlayView_ doubles as the sign that an overlay is up.
 */
#include "app/screens/LoadingManager.h"

#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "platform/core/MainQueue.h"
#include "platform/ui/animation/LayerAnimation.h"
#include "platform/ui/controllers/Application.h"
#include "platform/ui/controllers/Window.h"
#include "platform/ui/view/Animation.h"
#include "platform/ui/view/Constraint.h"
#include "platform/ui/view/Layer.h"

namespace {

// The side of the square each animation is drawn in; the fixed numbers of the animations below are
// chosen to fit within it.
constexpr double kAnimationSide = 60;
// The card grows from this scale to full size on show and shrinks back to it on hide.
constexpr double kCardScale = 0.8;

std::shared_ptr<ui::View> constrainedView() {
    auto view = std::make_shared<ui::View>();
    // With the translation left on, the view's frame would produce constraints of its own that
    // conflict with the ones set by hand.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    return view;
}

// One element of a loading animation: a rounded, coloured box placed by its centre's offset
// from the animation view's centre.
std::shared_ptr<ui::View> addElement(ui::View& animationView, ui::Size size, double radius, ui::Color color,
                                     double centerXOffset) {
    auto element = constrainedView();
    element->setBackgroundColor(color);
    element->setCornerRadius(radius);
    // Must come before the constraints are activated: anchors of two views can be tied together
    // only once both are in the same view tree.
    animationView.addSubview(element);
    ui::Constraint::activate({
        element->widthAnchor().equalTo(size.width),
        element->heightAnchor().equalTo(size.height),
        element->centerYAnchor().equalTo(animationView.centerYAnchor()),
        element->centerXAnchor().equalTo(animationView.centerXAnchor(), centerXOffset),
    });
    return element;
}

}  // namespace

LoadingManager& LoadingManager::shared() {
    static LoadingManager* manager = new LoadingManager();
    return *manager;
}

void LoadingManager::showLoading(LoadingStyle style, std::optional<std::string> message,
                                 std::shared_ptr<ui::View> target) {
    core::MainQueue::async([this, style, message = std::move(message), target = std::move(target)] {
        // While an overlay is up, another show is dropped along with its style and message. This
        // lasts through the fade-out, since overlayView_ is cleared only when that has ended.
        if (overlayView_) return;
        auto covered = target ? target : keyWindow();
        addOverlay(*covered);
        addCard(style, message);
        // Animates away from the starting state set by addOverlay (alpha 0) and addCard (reduced
        // scale), so both must have run.
        ui::animate(kFadeInSeconds, 0, ui::TimingCurve::easeOut(), [this] {
            overlayView_->setAlpha(1);
            containerView_->setTransform(ui::AffineTransform::identity());
        });
    });
}

void LoadingManager::hideLoading(std::function<void()> completion) {
    // The lambda is mutable so that the completion can be moved on; in a const one the move would
    // turn into a copy.
    core::MainQueue::async([this, completion = std::move(completion)]() mutable { animateOut(std::move(completion)); });
}

std::shared_ptr<ui::View> LoadingManager::keyWindow() {
    for (const auto& window : ui::Application::shared().firstConnectedScene().windows()) {
        if (window->isKeyWindow()) return window->view().shared_from_this();
    }
    // With no key window the overlay lands on a view nobody sees; the next hide still ends it.
    return std::make_shared<ui::View>();
}

void LoadingManager::addOverlay(ui::View& target) {
    // It follows the target's size: a window that grows while a lookup runs must not uncover
    // live controls.
    auto overlay = std::make_shared<ui::View>(target.bounds());
    overlay->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
    overlay->setAccessibilityIdentifier("loadingOverlay");
    // Its card floats over the screen, so it draws at the elevated level.
    overlay->setInterfaceLevel(ui::InterfaceLevel::elevated);
    // The half transparency sits in the colour, not in the view's alpha. The view can thus fade
    // from 0 to 1 and end with a fully opaque card on a half-dark background.
    overlay->setBackgroundColor(ui::Color::black().withAlphaComponent(0.5));
    overlay->setAlpha(0);
    // Topmost and opaque to touches, so nothing beneath reacts while it is shown.
    target.addSubview(overlay);
    overlayView_ = std::move(overlay);
}

void LoadingManager::addCard(LoadingStyle style, const std::optional<std::string>& message) {
    // The card is constrained to the overlay, so addOverlay has to come first.
    if (!overlayView_) return;
    auto card = constrainedView();
    card->setAccessibilityIdentifier("loadingCard");
    card->setBackgroundColor(ui::Color::systemBackground());
    card->setCornerRadius(16);
    card->setShadowColor(ui::Color::black());
    card->setShadowOpacity(0.2f);
    card->setShadowOffset({0, 4});
    card->setShadowRadius(12);
    overlayView_->addSubview(card);
    containerView_ = card;

    auto animationView = makeAnimationView(style);
    card->addSubview(animationView);
    auto& overlay = *overlayView_;
    if (message) {
        auto label = makeMessageLabel(*message);
        card->addSubview(label);
        messageLabel_ = label;
        // The card has no fixed size; its content sets it. The height is 24 + 60 + 16 + label +
        // 24, so a label 20 high gives 144. The width is the label plus 48, but at least 160: a
        // label 200 wide gives 248, one 50 wide gives 160.
        ui::Constraint::activate({
            animationView->topAnchor().equalTo(card->topAnchor(), 24),
            animationView->centerXAnchor().equalTo(card->centerXAnchor()),
            label->topAnchor().equalTo(animationView->bottomAnchor(), 16),
            label->leadingAnchor().equalTo(card->leadingAnchor(), 24),
            label->trailingAnchor().equalTo(card->trailingAnchor(), -24),
            label->bottomAnchor().equalTo(card->bottomAnchor(), -24),
            card->centerXAnchor().equalTo(overlay.centerXAnchor()),
            card->centerYAnchor().equalTo(overlay.centerYAnchor()),
            card->widthAnchor().greaterThanOrEqualTo(160),
        });
    } else {
        // Without a label the animation alone sets the size: 60 plus 32 on either side makes a
        // square of 124.
        ui::Constraint::activate({
            animationView->topAnchor().equalTo(card->topAnchor(), 32),
            animationView->leadingAnchor().equalTo(card->leadingAnchor(), 32),
            animationView->trailingAnchor().equalTo(card->trailingAnchor(), -32),
            animationView->bottomAnchor().equalTo(card->bottomAnchor(), -32),
            card->centerXAnchor().equalTo(overlay.centerXAnchor()),
            card->centerYAnchor().equalTo(overlay.centerYAnchor()),
        });
    }
    // A transform changes how the card is drawn and not its layout, so the constraints above keep
    // their values while it is scaled.
    card->setTransform(ui::AffineTransform::scale(kCardScale, kCardScale));
}

std::shared_ptr<ui::View> LoadingManager::makeAnimationView(LoadingStyle style) {
    auto view = constrainedView();
    view->setAccessibilityIdentifier("loadingAnimation");
    // The fixed size is needed because the card takes its own size from this view.
    ui::Constraint::activate(
        {view->widthAnchor().equalTo(kAnimationSide), view->heightAnchor().equalTo(kAnimationSide)});
    switch (style) {
        case LoadingStyle::circular:
            addCircularAnimation(*view);
            break;
        case LoadingStyle::dots:
            addDotsAnimation(*view);
            break;
        case LoadingStyle::pulse:
            addPulseAnimation(*view);
            break;
        // Takes the wave style and any value without a case of its own.
        default:
            addWaveAnimation(*view);
            break;
    }
    return view;
}

void LoadingManager::addCircularAnimation(ui::View& view) {
    auto arc = std::make_shared<ui::ShapeLayer>();
    arc->setFrame({0, 0, kAnimationSide, kAnimationSide});
    // From the top, clockwise, all the way round; the stroke end draws 70 % of it.
    const QRectF circle(5, 5, 50, 50);
    QPainterPath path;
    // Moves the pen to the top of the circle first; otherwise arcTo would draw a line from the
    // path's origin to the start of the arc. Qt counts angles anticlockwise from three o'clock, so
    // 90 is the top and a negative sweep runs clockwise.
    path.arcMoveTo(circle, 90);
    path.arcTo(circle, 90, -360);
    arc->setPath(path);
    arc->setFillColor(ui::Color::clear());
    arc->setStrokeColor(ui::Color::systemBlue());
    arc->setLineWidth(4);
    arc->setLineCap(ui::ShapeLayer::LineCap::round);
    arc->setStrokeEnd(0.7);
    ui::BasicAnimation rotation("transform.rotation.z");
    // One full turn per second; as a full turn ends where it began, the repeat shows no jump.
    rotation.toValue = 2 * std::numbers::pi;
    rotation.duration = 1.0;
    rotation.cumulative = true;
    rotation.repeatCount = ui::LayerAnimation::kRepeatForever;
    arc->addAnimation(rotation, "rotationAnimation");
    view.layer().addSublayer(arc);
}

void LoadingManager::addDotsAnimation(ui::View& view) {
    const ui::Color colors[] = {ui::Color::systemBlue(), ui::Color::systemTeal(), ui::Color::systemIndigo()};
    for (int i = 0; i < 3; ++i) {
        // Centres at -22, 0 and 22 leave gaps of 10 between dots 12 wide. The radius of 6 is half
        // the side, which makes them round.
        auto dot = addElement(view, {12, 12}, 6, colors[i], (i - 1) * 22.0);
        ui::KeyframeAnimation scale("transform.scale");
        // Each dot swells from 12 to 16.8 and back, with the peak after 0.6 seconds.
        scale.values = {1.0, 1.4, 1.0};
        scale.keyTimes = {0, 0.5, 1};
        scale.duration = 1.2;
        scale.repeatCount = ui::LayerAnimation::kRepeatForever;
        // Starts at 0, 0.3 and 0.6 seconds make the swelling travel from left to right.
        scale.beginTime = ui::currentMediaTime() + i * 0.3;
        dot->layer().addAnimation(scale, "scaleAnimation");
    }
}

void LoadingManager::addPulseAnimation(ui::View& view) {
    for (int i = 0; i < 2; ++i) {
        auto circle = addElement(view, {50, 50}, 25, ui::Color::systemBlue().withAlphaComponent(0.4), 0);
        ui::BasicAnimation scale("transform.scale");
        // The circle grows from 25 to 60 across, the full side of the animation view, and has
        // faded out completely by then, so the jump back to the start is not seen.
        scale.fromValue = 0.5;
        scale.toValue = 1.2;
        ui::BasicAnimation fade("opacity");
        fade.fromValue = 0.8;
        fade.toValue = 0;
        // Grouped so that growth and fade share one duration, repeat and start time and cannot
        // drift apart.
        ui::AnimationGroup group;
        group.add(scale);
        group.add(fade);
        group.duration = 1.5;
        group.repeatCount = ui::LayerAnimation::kRepeatForever;
        // Half of the 1.5 second cycle, so one circle is midway when the other begins.
        group.beginTime = ui::currentMediaTime() + i * 0.75;
        circle->layer().addAnimation(group, "pulseAnimation");
    }
}

void LoadingManager::addWaveAnimation(ui::View& view) {
    for (int k = -2; k <= 2; ++k) {
        // Five bars at -20, -10, 0, 10 and 20, each 4 wide, take up 44 of the 60 points.
        auto bar = addElement(view, {4, 30}, 2, ui::Color::systemBlue(), k * 10.0);
        ui::KeyframeAnimation wave("transform.scale.y");
        // A bar shrinks from 30 to 12 high and grows back, about its centre.
        wave.values = {1.0, 0.4, 1.0};
        wave.keyTimes = {0, 0.5, 1};
        wave.duration = 1.3;
        wave.repeatCount = ui::LayerAnimation::kRepeatForever;
        // k + 2 turns -2 to 2 into 0 to 4, so the delays run from 0 on the left to 0.6 seconds on
        // the right.
        wave.beginTime = ui::currentMediaTime() + (k + 2) * 0.15;
        bar->layer().addAnimation(wave, "waveAnimation");
    }
}

std::shared_ptr<ui::Label> LoadingManager::makeMessageLabel(const std::string& text) {
    auto label = std::make_shared<ui::Label>(text);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setAccessibilityIdentifier("loadingMessage");
    label->setTextAlignment(ui::TextAlignment::center);
    label->setFont(ui::Font::system(15, ui::Font::medium));
    label->setTextColor(ui::Color::label());
    // Zero means no limit, so a long message wraps and makes the card taller.
    label->setNumberOfLines(0);
    return label;
}

void LoadingManager::animateOut(std::function<void()> completion) {
    // Local copies tie this fade to the views on screen now, whatever the members point to when it
    // ends. With nothing shown both are null and the fade changes nothing, but the completion is
    // still passed along.
    auto overlay = overlayView_;
    auto card = containerView_;
    ui::animate(
        kFadeOutSeconds, 0, ui::TimingCurve::easeIn(),
        [&] {
            if (overlay) overlay->setAlpha(0);
            if (card) card->setTransform(ui::AffineTransform::scale(kCardScale, kCardScale));
        },
        [this, overlay, card, completion = std::move(completion)](bool) {
            // Removal comes first, so a completion that presents something finds the overlay
            // already gone.
            removeOverlay(overlay, card);
            if (completion) completion();
        });
}

// For example, two hides both capture overlay A. The first one removes it and clears the members,
// and a new show puts up B. When the second ends, it still holds A, sees that the member is B and
// leaves B alone.
void LoadingManager::removeOverlay(const std::shared_ptr<ui::View>& overlay, const std::shared_ptr<ui::View>& card) {
    if (card) card->removeFromSuperview();
    if (overlay) overlay->removeFromSuperview();
    // A second hide that ends after a later show must not take that show's overlay away.
    if (overlayView_ != overlay) return;
    containerView_.reset();
    overlayView_.reset();
    messageLabel_.reset();
}
