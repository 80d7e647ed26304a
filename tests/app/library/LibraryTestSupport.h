#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/testing/ConsoleCapture.h"

namespace librarytest {

inline core::UserDefaults& defaults() { return core::UserDefaults::standard(); }

inline std::optional<std::string> storedBytes(std::string_view key) { return defaults().dataForKey(key); }

// The backup keys that the console named for `key`, in the order they were made.
inline std::vector<std::string> backupKeysNamed(const core::testing::ConsoleCapture& console, std::string_view key) {
    const std::string prefix = "⚠️ Unreadable " + std::string(key) + " backed up to ";
    std::vector<std::string> keys;
    for (const auto& line : console.lines()) {
        if (line.starts_with(prefix)) keys.push_back(line.substr(prefix.size()));
    }
    return keys;
}

inline std::filesystem::path standardDefaultsFile() { return core::Paths::configDirectory() / "defaults.sqlite3"; }

// A second connection to the standard user defaults, as another process would hold it.
class OtherConnection {
public:
    OtherConnection() {
        defaults();  // the store and its table exist first
        sqlite3_open(standardDefaultsFile().c_str(), &db);
    }
    ~OtherConnection() { sqlite3_close(db); }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;

    bool execute(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Takes the write lock and keeps it until the connection closes.
    bool holdWriteLock() { return execute("BEGIN IMMEDIATE"); }
    // Every write of a key matching the GLOB pattern fails from now on, as on a failing disk.
    bool refuseWrites(const std::string& pattern) {
        const std::string when = " ON defaults WHEN NEW.key GLOB '" + pattern + "' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END";
        return execute("CREATE TRIGGER refuseInsert BEFORE INSERT" + when) &&
               execute("CREATE TRIGGER refuseUpdate BEFORE UPDATE" + when);
    }

    // Ends what holdWriteLock and refuseWrites started.
    void release() {
        execute("ROLLBACK");
        execute("DROP TRIGGER IF EXISTS refuseInsert");
        execute("DROP TRIGGER IF EXISTS refuseUpdate");
    }
    // The stored row's type and value, read as text.
    std::optional<std::pair<std::string, std::string>> row(const std::string& key) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT type, CAST(value AS TEXT) FROM defaults WHERE key = ?1", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        std::optional<std::pair<std::string, std::string>> found;
        if (sqlite3_step(statement) == SQLITE_ROW) {
            const auto text = [&](int column) {
                const auto* bytes = sqlite3_column_text(statement, column);
                return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes)) : std::string();
            };
            found.emplace(text(0), text(1));
        }
        sqlite3_finalize(statement);
        return found;
    }

private:
    sqlite3* db = nullptr;
};

}  // namespace librarytest
