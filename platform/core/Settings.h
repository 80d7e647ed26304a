#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// The application's settings: the built-in resource "Settings.json", overlaid by the user
// file <config>/keepsake/settings.json and then by the file that KEEPSAKE_SETTINGS names
// (each a JSON object merged over the one before). Read once, on first use.
class Settings {
public:
    static const Settings& shared();

    // The value under a top-level key, or null when absent.
    const nlohmann::json& value(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    std::string text(std::string_view key, std::string_view fallback) const;

    // For tests: settings made from one JSON object.
    explicit Settings(nlohmann::json values);

private:
    nlohmann::json values;
};

}  // namespace core
