#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// A locale identifier such as "en_US" or "de_DE".
class Locale {
public:
    // From LC_ALL, then LC_TIME, then LANG ("C" and "POSIX" give en_US_POSIX).
    static Locale current();
    explicit Locale(std::string identifier);

    const std::string& identifier() const { return id; }
    std::optional<std::string> languageCode() const;
    std::optional<std::string> regionCode() const;

    // The user's languages in BCP 47 form ("de-DE", "zh-Hans-CN"), from LANGUAGE
    // (colon-separated), else the first set of LC_ALL, LC_MESSAGES and LANG; may be empty.
    static std::vector<std::string> preferredLanguages();

private:
    std::string id;
};

// The date formatted in the locale from a skeleton such as "yyyyMMdd" (ICU's best pattern).
std::string formatDate(std::chrono::system_clock::time_point date, std::string_view skeleton, const Locale& locale);

}  // namespace core
