/*
 * Wraps a SQLite connection and its prepared statements so that failures show as state and return
 * values, not exceptions. The constructor either finishes the whole setup or closes the handle and
 * keeps the reason for lastError(). A statement that fails to prepare holds null; binding then
 * does nothing, and step() and run() return false. The usual order is prepare, bind, step, then
 * read columns while step() returns true.
 */
#include "platform/core/SqliteDatabase.h"

namespace core {

namespace {
// SQLite binds a null pointer as NULL, so an empty text or blob needs a real address.
const char* nonNull(std::string_view bytes) { return bytes.data() != nullptr ? bytes.data() : ""; }
}  // namespace

SqliteDatabase::Statement::Statement(sqlite3* database, std::string_view sql) {
    if (database == nullptr) return;
    // The length is passed because a string_view need not end in NUL. Only the first statement in
    // the text is compiled.
    if (sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
        statement = nullptr;
    }
}

// Finalizing null is harmless, so a failed prepare needs no special case.
SqliteDatabase::Statement::~Statement() { sqlite3_finalize(statement); }

// Parameters count from 1, while columns count from 0. SQLITE_TRANSIENT makes SQLite copy the
// bytes, so the caller's buffer may go right after the call.
SqliteDatabase::Statement& SqliteDatabase::Statement::bind(int index, std::string_view text) {
    if (statement != nullptr)
        sqlite3_bind_text64(statement, index, nonNull(text), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

SqliteDatabase::Statement& SqliteDatabase::Statement::bindBlob(int index, std::string_view bytes) {
    if (statement != nullptr) sqlite3_bind_blob64(statement, index, nonNull(bytes), bytes.size(), SQLITE_TRANSIENT);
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
    lastResult = sqlite3_step(statement);
    // False covers both the end and an error; lastResult keeps them apart for run().
    return lastResult == SQLITE_ROW;
}

bool SqliteDatabase::Statement::run() {
    // Rows are stepped over and discarded.
    while (step()) {
    }
    // Only SQLITE_DONE is success; a lock that outlasts the busy timeout, for one, ends the loop
    // with another code.
    return statement != nullptr && lastResult == SQLITE_DONE;
}

bool SqliteDatabase::Statement::isNull(int column) const {
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

std::string SqliteDatabase::Statement::text(int column) const {
    // Fetched before the size is asked for, since this call may convert the value to UTF-8 and
    // change its length.
    const auto* bytes = sqlite3_column_text(statement, column);
    // NULL and empty text both come back as an empty string; isNull() tells them apart.
    if (bytes == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

std::string SqliteDatabase::Statement::blob(int column) const {
    const void* bytes = sqlite3_column_blob(statement, column);
    // SQLite also returns null for a blob of zero length.
    if (bytes == nullptr) return {};
    return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

std::int64_t SqliteDatabase::Statement::integer(int column) const { return sqlite3_column_int64(statement, column); }

double SqliteDatabase::Statement::real(int column) const { return sqlite3_column_double(statement, column); }

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file, Durability durability,
                               std::chrono::milliseconds busyTimeout) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(file.c_str(), &database, flags, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(database, static_cast<int>(busyTimeout.count()));
        // Reading the journal mode back also proves that the file is a database we can read.
        bool wal = false;
        {
            Statement journal(database, "PRAGMA journal_mode = WAL");
            wal = journal.step() && journal.text(0) == "wal";
        }
        if (wal && execute(durability == Durability::powerLoss ? "PRAGMA synchronous = FULL"
                                                               : "PRAGMA synchronous = NORMAL")) {
            return;
        }
    }
    // Copied before the close, because the message belongs to the connection. A failed open still
    // leaves a handle to close, unless memory for it ran out.
    openError = database != nullptr ? sqlite3_errmsg(database) : "out of memory";
    sqlite3_close_v2(database);
    database = nullptr;
}

// Closing null does nothing, which covers a failed open.
SqliteDatabase::~SqliteDatabase() { sqlite3_close_v2(database); }

bool SqliteDatabase::execute(const char* sql) {
    return database != nullptr && sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string SqliteDatabase::lastError() const {
    // Without a connection there is nothing to ask, so the reason saved by the constructor is
    // returned.
    if (database == nullptr) return openError.value_or("the database could not be opened");
    return sqlite3_errmsg(database);
}

}  // namespace core
