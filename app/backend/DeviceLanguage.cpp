/*
 * Reduces the user's language preferences to a two-character code, with a fixed default so that
 * callers get a value even when the list is empty.
 */
#include "app/backend/DeviceLanguage.h"

#include "platform/core/Console.h"
#include "platform/core/Locale.h"

std::string deviceLanguage() {
    const auto languages = core::Locale::preferredLanguages();
    std::string language;
    if (!languages.empty()) {
        // front() needs the check above, and substr returns a tag shorter than two characters
        // whole.
        language = languages.front().substr(0, 2);
    } else {
        core::Console::print("📕: Could not determine the device language.");
        language = "en";
    }
    core::Console::print("Your device language -> " + language);
    return language;
}
