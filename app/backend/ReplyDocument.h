#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace backend {

// The JSON document that `bytes` hold as a whole, or none when they are not JSON (a NUL
// byte anywhere included: the JSON library would stop reading there). A number written as a
// whole number in the signed 64-bit range ("3.0", "30e-1", "-9223372036854775808.0") is
// held as that integer, exactly; every other fractional or out-of-range number stays a real,
// which no integer field accepts.
std::optional<nlohmann::json> parseReplyDocument(std::string_view bytes);

}  // namespace backend
