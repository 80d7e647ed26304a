#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Typed key-value store in SQLite (<config>/keepsake/defaults.sqlite3). Every set is
// committed durably before it returns. Each getter answers only for its own type.
class UserDefaults {
public:
    enum class Type { data, text, integer, flag, real };

    static UserDefaults& standard();
    explicit UserDefaults(const std::filesystem::path& file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    void setData(std::string_view key, std::string_view bytes);
    void setText(std::string_view key, std::string_view text);
    void setInteger(std::string_view key, std::int64_t value);
    void setFlag(std::string_view key, bool value);
    void setReal(std::string_view key, double value);
    void removeObject(std::string_view key);

    std::optional<Type> typeForKey(std::string_view key) const;
    // The bytes of a data value; none for a missing key or a value of another type.
    std::optional<std::string> dataForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    // 0 when missing or not a number; a flag reads as 0 or 1, a real is truncated.
    std::int64_t integerForKey(std::string_view key) const;
    // false when missing; true for a true flag or a non-zero number.
    bool boolForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;

private:
    struct Store;
    std::unique_ptr<Store> store;
};

}  // namespace core
