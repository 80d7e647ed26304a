#pragma once

#include <optional>
#include <string>
#include <string_view>

// The configuration key: "version-region-country" mapped through the key character table,
// then the key suffix. A missing part is empty; making a key cannot fail.
std::string makeAuthKey();
// The same from given parts (the version of Globals, the locale's region code, the storefront's country code).
std::string makeAuthKey(std::string_view appVersion, const std::optional<std::string>& regionCode,
                        const std::optional<std::string>& countryCode);
// Each user-perceived character replaced by its table entry, or kept when it has none.
std::string encodeAuthKeyCharacters(std::string_view text);
