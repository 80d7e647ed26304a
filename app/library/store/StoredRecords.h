#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/library/store/StoredJson.h"

// The stores' JSON form, driven by each record's `fields` (as the backend records list
// theirs): every field is required with its JSON type at every level, other keys are ignored
// and not written back, lists keep their order.
namespace stored {

template <class T>
concept Record = requires { T::fields; };

namespace detail {

// The quick reader: what the stores write themselves. False for anything else.
inline bool quickRead(StoredJsonReader& reader, std::string& out) { return reader.readString(out); }
inline bool quickRead(StoredJsonReader& reader, bool& out) { return reader.readFlag(out); }

template <Record T>
bool quickRead(StoredJsonReader& reader, T& out);

template <class T>
bool quickRead(StoredJsonReader& reader, std::vector<T>& out) {
    out.clear();
    return reader.readArray([&] { return quickRead(reader, out.emplace_back()); });
}

template <Record T>
bool quickRead(StoredJsonReader& reader, T& out) {
    constexpr std::size_t count = std::tuple_size_v<std::remove_const_t<decltype(T::fields)>>;
    static_assert(count < 32);
    std::uint32_t seen = 0;
    const bool read = reader.readObject([&](std::string_view key) {
        return std::apply(
            [&](const auto&... field) {
                std::uint32_t bit = 1;
                bool known = false;
                bool readOk = false;
                const auto tryField = [&](const auto& f) {
                    if (!known && key == f.key) {
                        known = true;
                        readOk = (seen & bit) == 0 && quickRead(reader, out.*(f.member));
                        seen |= bit;
                    }
                    bit <<= 1;
                };
                (tryField(field), ...);
                return known && readOk;  // an unknown key sends the bytes to the full decoder
            },
            T::fields);
    });
    return read && seen == (1u << count) - 1;
}

// The full decoder: any JSON; throws the JSON library's error, which words what was wrong.
inline void decode(const nlohmann::json& value, std::string& out) { out = value.get<std::string>(); }
inline void decode(const nlohmann::json& value, bool& out) { out = value.get<bool>(); }

template <Record T>
void decode(const nlohmann::json& value, T& out);

template <class T>
void decode(const nlohmann::json& value, std::vector<T>& out) {
    if (!value.is_array()) throw std::runtime_error(std::string("type must be array, but is ") + value.type_name());
    out.clear();
    out.reserve(value.size());
    for (const auto& element : value) decode(element, out.emplace_back());
}

template <Record T>
void decode(const nlohmann::json& value, T& out) {
    std::apply([&](const auto&... field) { (decode(value.at(field.key), out.*(field.member)), ...); }, T::fields);
}

inline void encode(std::string& out, const std::string& value) { appendJsonString(out, value); }
inline void encode(std::string& out, bool value) { out.append(value ? "true" : "false"); }

template <Record T>
void encode(std::string& out, const T& record);

template <class T>
void encode(std::string& out, const std::vector<T>& values) {
    out.push_back('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out.push_back(',');
        encode(out, values[i]);
    }
    out.push_back(']');
}

template <Record T>
void encode(std::string& out, const T& record) {
    bool first = true;
    out.push_back('{');
    std::apply(
        [&](const auto&... field) {
            const auto member = [&](const auto& f) {
                if (!first) out.push_back(',');
                first = false;
                out.push_back('"');
                out.append(f.key);  // plain ASCII names
                out.append("\":");
                encode(out, record.*(f.member));
            };
            (member(field), ...);
        },
        T::fields);
    out.push_back('}');
}

}  // namespace detail

// The list that `bytes` hold; throws the JSON library's error (or a runtime_error in its
// words) when they do not read as a list of T.
template <Record T>
std::vector<T> decodeList(std::string_view bytes) {
    std::vector<T> items;
    StoredJsonReader reader(bytes);
    if (detail::quickRead(reader, items) && reader.atEnd()) return items;
    detail::decode(nlohmann::json::parse(bytes), items);
    return items;
}

// The compact JSON array of the list; throws the JSON library's error for a text that is not UTF-8.
template <Record T>
std::string encodeList(const std::vector<T>& items) {
    std::string out;
    detail::encode(out, items);
    return out;
}

}  // namespace stored
