#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controls/Label.h"
#include "platform/ui/view/View.h"

// The looping animation shown on the loading card.
enum class LoadingStyle : std::uint8_t { circular = 0, dots = 1, pulse = 2, wave = 3 };

// The shared loading overlay: a dimmed layer over the key window (or a given view) with a
// rounded card that plays one of the loading animations above an optional message. A show
// while an overlay exists, fading-out included, is ignored. Main thread only.
class LoadingManager {
public:
    static constexpr double kFadeInSeconds = 0.25;
    static constexpr double kFadeOutSeconds = 0.2;

    // Made on first use, never destroyed.
    static LoadingManager& shared();

    // The overlay, card and message label while an overlay exists; null otherwise.
    std::shared_ptr<ui::View> overlayView() const { return overlayView_; }
    std::shared_ptr<ui::View> containerView() const { return containerView_; }
    std::shared_ptr<ui::Label> messageLabel() const { return messageLabel_; }

    // Queues the show on the main queue; returns at once. Without a target the overlay covers
    // the key window.
    void showLoading(LoadingStyle style, std::optional<std::string> message = std::nullopt,
                     std::shared_ptr<ui::View> target = nullptr);
    // Queues the fade-out on the main queue; returns at once. The completion runs after the
    // overlay has been removed.
    void hideLoading(std::function<void()> completion = {});

private:
    LoadingManager() = default;

    // The key window's view, else a detached view that shows nothing.
    static std::shared_ptr<ui::View> keyWindow();
    void addOverlay(ui::View& target);
    void addCard(LoadingStyle style, const std::optional<std::string>& message);
    static std::shared_ptr<ui::View> makeAnimationView(LoadingStyle style);
    static void addCircularAnimation(ui::View& view);
    static void addDotsAnimation(ui::View& view);
    static void addPulseAnimation(ui::View& view);
    static void addWaveAnimation(ui::View& view);
    static std::shared_ptr<ui::Label> makeMessageLabel(const std::string& text);
    void animateOut(std::function<void()> completion);
    // Removes the overlay that a hide faded out, unless a later show has replaced it.
    void removeOverlay(const std::shared_ptr<ui::View>& overlay, const std::shared_ptr<ui::View>& card);

    std::shared_ptr<ui::View> overlayView_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::Label> messageLabel_;
};
