#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/backend/ReplyDocument.h"

// Strict decoding of backend replies into the records of Records.h, driven by each record's
// `fields`: missing or null is absent, a value of the wrong type fails the whole reply,
// lists and nested records decode all or nothing, unknown keys are skipped.
namespace backend {

namespace detail {

template <class T>
concept Record = requires { T::fields; };

// Values are moved out of the parsed document, which the decoder owns and then drops.
inline bool decodeValue(nlohmann::json& value, std::string& out) {
    if (!value.is_string()) return false;
    out = std::move(value.get_ref<std::string&>());
    return true;
}

inline bool decodeValue(nlohmann::json& value, bool& out) {
    if (!value.is_boolean()) return false;
    out = value.get<bool>();
    return true;
}

// A whole number in the signed 64-bit range; 3 and 3.0 decode (the document holds every whole
// number as an integer), 1.5 does not.
inline bool decodeValue(nlohmann::json& value, std::int64_t& out) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) return false;
        out = static_cast<std::int64_t>(number);
        return true;
    }
    if (!value.is_number_integer()) return false;
    out = value.get<std::int64_t>();
    return true;
}

template <Record T>
bool decodeValue(nlohmann::json& value, T& out);

template <class T>
bool decodeValue(nlohmann::json& value, std::vector<T>& out) {
    if (!value.is_array()) return false;
    out.clear();
    out.reserve(value.size());
    for (auto& element : value) {
        T item{};
        if (!decodeValue(element, item)) return false;
        out.push_back(std::move(item));
    }
    return true;
}

template <Record T>
bool decodeValue(nlohmann::json& value, T& out) {
    if (!value.is_object()) return false;
    return std::apply(
        [&](const auto&... field) {
            auto decodeField = [&](const auto& f) {
                auto& member = out.*(f.member);
                const auto found = value.find(f.key);
                if (found == value.end() || found->is_null()) {
                    member.reset();
                    return true;
                }
                typename std::remove_reference_t<decltype(member)>::value_type decoded{};
                if (!decodeValue(*found, decoded)) return false;
                member = std::move(decoded);
                return true;
            };
            return (decodeField(field) && ...);
        },
        T::fields);
}

}  // namespace detail

// The record that `bytes` hold, or none when they are not JSON as a whole (invalid UTF-8 and NUL bytes included), the
// top level is not an object, or any field breaks the rules.
template <detail::Record T>
std::optional<T> decodeReply(std::string_view bytes) {
    auto document = parseReplyDocument(bytes);
    if (!document) return std::nullopt;
    T record{};
    if (!detail::decodeValue(*document, record)) return std::nullopt;
    return record;
}

}  // namespace backend
