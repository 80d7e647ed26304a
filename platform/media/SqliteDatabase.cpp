/*
 * Wraps a SQLite connection and its prepared statements. Failures do not throw: a failed open or
 * prepare leaves a null pointer, which later calls check and turn into false or a no-op. Values
 * are bound first, then step() walks the rows or run() executes to the end. Statements must be
 * gone before their database, because sqlite3_close() refuses while one is still open.
 */
#include "platform/media/SqliteDatabase.h"

namespace media {

SqliteDatabase::Statement::Statement(sqlite3* database, std::string_view sql) {
    if (database == nullptr) return;
    // The length is passed because a string_view need not end in a zero byte.
    if (sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        statement = nullptr;
    }
}

SqliteDatabase::Statement::~Statement() { sqlite3_finalize(statement); }

// Parameters count from 1, result columns from 0. SQLITE_TRANSIENT makes SQLite copy the text, so
// it need not outlive this call.
SqliteDatabase::Statement& SqliteDatabase::Statement::bind(int index, std::string_view text) {
    if (statement != nullptr)
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteDatabase::Statement& SqliteDatabase::Statement::bind(int index, std::int64_t value) {
    if (statement != nullptr) sqlite3_bind_int64(statement, index, value);
    return *this;
}

SqliteDatabase::Statement& SqliteDatabase::Statement::bind(int index, double value) {
    if (statement != nullptr) sqlite3_bind_double(statement, index, value);
    return *this;
}

bool SqliteDatabase::Statement::step() {
    if (statement == nullptr) return false;
    // Kept because step() returns false both at the end and on an error; run() tells them apart by
    // it.
    lastResult = sqlite3_step(statement);
    return lastResult == SQLITE_ROW;
}

bool SqliteDatabase::Statement::run() {
    while (step()) {
    }
    // The null check comes first, since step() sets no result without a statement.
    return statement != nullptr && lastResult == SQLITE_DONE;
}

// Columns may be read only after step() returned true. NULL becomes an empty string, and text ends
// at its first zero byte.
std::string SqliteDatabase::Statement::text(int column) const {
    const auto* bytes = sqlite3_column_text(statement, column);
    return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes));
}

std::int64_t SqliteDatabase::Statement::integer(int column) const { return sqlite3_column_int64(statement, column); }

double SqliteDatabase::Statement::real(int column) const { return sqlite3_column_double(statement, column); }

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file, Durability durability) {
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must still be closed.
        sqlite3_close(database);
        database = nullptr;
        return;
    }
    // Waits up to five seconds for another connection's lock instead of failing at once.
    sqlite3_busy_timeout(database, 5000);
    execute("PRAGMA journal_mode=WAL");
    // In WAL mode FULL syncs the log at each commit. NORMAL leaves that to checkpoints, so a power
    // cut may lose the latest commits.
    execute(durability == Durability::powerLoss ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(database); }

bool SqliteDatabase::execute(const char* sql) {
    return database != nullptr && sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string SqliteDatabase::lastError() const {
    // Describes the connection's most recent call, so ask before making another.
    return database == nullptr ? "the database could not be opened" : sqlite3_errmsg(database);
}

}  // namespace media
