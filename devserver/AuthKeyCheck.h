#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/backend/auth/AuthTables.h"

namespace devserver {

// Reads a configuration key back: the key character table's mapping of
// "VERSION-REGION-COUNTRY" (each part may be empty) followed by the key suffix.
// Returns the joined text, or nothing when the key is not one the app makes.
std::optional<std::string> decodeAuthKey(std::string_view key, const auth::KeyTable& table);

}  // namespace devserver
