/*
 * Reads the store's country code from the settings on each call.
 */
#include "platform/services/Storefront.h"

#include "platform/core/Settings.h"

namespace services {

std::optional<std::string> Storefront::countryCode() {
    return core::Settings::shared().text("storefrontCountryCode");
}

}  // namespace services
