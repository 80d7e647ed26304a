#pragma once

#include <string>

// The failure that ends a backend call.
struct NetworkError {
    enum class Case { serverError, unknown };

    Case kind = Case::unknown;
    // The reply body, for serverError only.
    std::string text;

    // A reply body that reads as UTF-8 arrived with the failure.
    static NetworkError serverError(std::string text) { return {Case::serverError, std::move(text)}; }
    // Every other failure.
    static NetworkError unknown() { return {Case::unknown, {}}; }

    // The case name; for serverError followed by the text as a quoted, escaped string:
    // serverError("say \"hi\"\n").
    std::string description() const;

    bool operator==(const NetworkError&) const = default;
};
