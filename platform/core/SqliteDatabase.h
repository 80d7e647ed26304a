#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// One SQLite connection in WAL mode with a busy timeout; statements bind their parameters,
// never build SQL from values. Not safe for concurrent use: its owner serialises calls.
class SqliteDatabase {
public:
    enum class Durability {
        applicationCrash,  // synchronous NORMAL: a power loss may drop the last commit
        powerLoss,         // synchronous FULL: every commit reaches the disk
    };

    class Statement {
    public:
        Statement(sqlite3* database, std::string_view sql);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        Statement& bind(int index, std::string_view text);
        Statement& bindBlob(int index, std::string_view bytes);
        Statement& bind(int index, std::int64_t value);
        Statement& bind(int index, double value);
        // Advances to the next row; false when done or on an error.
        bool step();
        // Runs the statement to its end; true when it succeeded.
        bool run();
        bool isNull(int column) const;
        // Text and blob columns keep every byte, NULs included.
        std::string text(int column) const;
        std::string blob(int column) const;
        std::int64_t integer(int column) const;
        double real(int column) const;

    private:
        sqlite3_stmt* statement = nullptr;
        int lastResult = SQLITE_OK;
    };

    // How long a statement waits for another connection's lock before it fails.
    static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

    SqliteDatabase(const std::filesystem::path& file, Durability durability,
                   std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Open, in WAL mode with the durability asked for.
    bool isOpen() const { return database != nullptr; }
    // Runs SQL without parameters (schema, BEGIN IMMEDIATE and COMMIT); true when it succeeded.
    bool execute(const char* sql);
    Statement prepare(std::string_view sql) { return Statement(database, sql); }
    // Rows changed by the last statement that ran.
    int changes() const { return database != nullptr ? sqlite3_changes(database) : 0; }
    std::string lastError() const;

private:
    sqlite3* database = nullptr;
    std::optional<std::string> openError;
};

}  // namespace core
