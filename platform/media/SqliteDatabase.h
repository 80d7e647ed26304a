#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace media {

// One SQLite connection in WAL mode with a busy timeout; statements bind their parameters,
// never build SQL from values.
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
        Statement& bind(int index, std::int64_t value);
        Statement& bind(int index, double value);
        // Advances to the next row; false when done or on an error.
        bool step();
        // Runs the statement to its end; true when it succeeded.
        bool run();
        std::string text(int column) const;
        std::int64_t integer(int column) const;
        double real(int column) const;

    private:
        sqlite3_stmt* statement = nullptr;
        int lastResult = SQLITE_OK;
    };

    SqliteDatabase(const std::filesystem::path& file, Durability durability);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    bool isOpen() const { return database != nullptr; }
    // Runs SQL without parameters (schema, transactions); true when it succeeded.
    bool execute(const char* sql);
    Statement prepare(std::string_view sql) { return Statement(database, sql); }
    std::string lastError() const;

private:
    sqlite3* database = nullptr;
};

}  // namespace media
