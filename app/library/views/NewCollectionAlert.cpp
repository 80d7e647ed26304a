/*
 * Builds the alert and returns it without presenting it; the typed text is read back from the
 * alert's first field only when "Create" is tapped.
 */
#include "app/library/views/NewCollectionAlert.h"

#include "platform/ui/controls/TextField.h"

std::shared_ptr<ui::AlertController> makeNewCollectionAlert(std::function<void(const std::string& name)> create) {
    auto alert =
        ui::AlertController::make("New Collection", "Enter a name for your collection", ui::AlertController::Style::alert);
    alert->addTextField([](ui::TextField& field) {
        field.setPlaceholder("Collection name");
        field.setAutocapitalizationType(ui::Autocapitalization::words);
    });
    // The alert owns its actions: hold it weakly from their handlers.
    alert->addAction(ui::AlertAction::make(
        "Create", ui::AlertAction::Style::normal,
        [weakAlert = std::weak_ptr<ui::AlertController>(alert), create = std::move(create)](ui::AlertAction&) {
            auto shown = weakAlert.lock();
            // The lock is null once the alert is freed, and front() on an empty list would be
            // undefined, so both are ruled out first.
            if (!shown || shown->textFields().empty()) return;
            const std::string name = shown->textFields().front()->text();
            // Only a zero-length name is dropped: the text is not trimmed, so a single space still
            // reaches `create`.
            if (!name.empty()) create(name);
        }));
    alert->addAction(ui::AlertAction::make("Cancel", ui::AlertAction::Style::cancel));
    return alert;
}
