/*
 * Holds what one swipe button shows and the handler it runs; the style decides the background
 * colour only while no colour has been set explicitly.
 */
#include "platform/ui/lists/ContextualAction.h"

namespace ui {

ContextualAction::ContextualAction(Style style, std::string title, Handler handler)
    : style_(style), title_(std::move(title)), handler_(std::move(handler)) {}

std::shared_ptr<ContextualAction> ContextualAction::make(Style style, std::string title, Handler handler) {
    return std::make_shared<ContextualAction>(style, std::move(title), std::move(handler));
}

Color ContextualAction::backgroundColor() const {
    if (background_) return *background_;
    return style_ == Style::destructive ? Color::systemRed() : Color::systemGray();
}

}  // namespace ui
