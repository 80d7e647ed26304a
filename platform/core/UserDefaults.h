#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Typed key-value store in SQLite (<config>/keepsake/defaults.sqlite3). Every set is
// committed durably before it returns and says whether it was. Each getter answers only for
// its own type. Safe from any thread.
class UserDefaults {
public:
    enum class Type { data, text, integer, flag, real };

    // The longest a call waits for another process that holds the store's write lock; then
    // the call fails (a set returns false), so the main thread never hangs on a lock.
    static constexpr std::chrono::milliseconds kBusyTimeout{500};

    static UserDefaults& standard();
    explicit UserDefaults(const std::filesystem::path& file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // True when stored; a failure prints one line with the reason (except in a store that
    // could not be opened, which said so once).
    bool setData(std::string_view key, std::string_view bytes);
    bool setText(std::string_view key, std::string_view text);
    bool setInteger(std::string_view key, std::int64_t value);
    bool setFlag(std::string_view key, bool value);
    bool setReal(std::string_view key, double value);
    bool removeObject(std::string_view key);
    // Copies the value under `from`, whatever its type (also one this version does not know),
    // to `to`, replacing what was there; true when stored.
    bool copyValue(std::string_view from, std::string_view to);

    // Runs `change` as one immediate transaction: its gets and sets (on this thread) see and
    // make one consistent change that no other connection can come between, committed when it
    // returns true and rolled back otherwise. True when committed. Not nested.
    bool transaction(const std::function<bool()>& change);

    // Whether any value is stored under the key, also one of a type this version does not know.
    bool contains(std::string_view key) const;
    // The value's type; none for a missing key or a type this version does not know.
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
