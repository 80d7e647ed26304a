#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace services {

// The application's information dictionary (":/keepsake/Info.json").
class Bundle {
public:
    // Read once from the resource; no dictionary when it is missing or malformed.
    static const Bundle& main();
    // From given JSON text; no dictionary unless it is a JSON object.
    static Bundle fromJson(std::string_view text);
    explicit Bundle(std::optional<nlohmann::json> infoDictionary);

    const std::optional<nlohmann::json>& infoDictionary() const { return info; }

private:
    std::optional<nlohmann::json> info;
};

}  // namespace services
