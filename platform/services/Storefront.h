#pragma once

#include <optional>
#include <string>

namespace services {

// The store this installation belongs to.
class Storefront {
public:
    Storefront() = delete;

    // The three-letter country code from the setting "storefrontCountryCode"; none by default.
    static std::optional<std::string> countryCode();
};

}  // namespace services
