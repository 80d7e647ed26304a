#include "platform/services/StoreReview.h"

#include "platform/core/Settings.h"
#include "platform/core/Url.h"
#include "platform/core/UserDefaults.h"

namespace services {

bool StoreReview::requestReview(const Prompt& prompt) {
    auto& defaults = core::UserDefaults::standard();
    if (defaults.boolForKey(kRequestedKey)) return false;
    const auto page = core::Settings::shared().text("storePageURL");
    if (!page || !core::Url::parse(*page)) return false;
    // Remembered before asking: a user is asked once, whatever the answer.
    defaults.setFlag(kRequestedKey, true);
    if (prompt) prompt(*page);
    return true;
}

}  // namespace services
