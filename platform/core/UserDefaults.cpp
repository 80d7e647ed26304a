#include "platform/core/UserDefaults.h"

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>

#include "platform/core/Console.h"
#include "platform/core/Paths.h"

namespace core {

namespace {
constexpr std::array<std::string_view, 5> kTypeNames = {"data", "text", "integer", "flag", "real"};

std::string_view typeName(UserDefaults::Type type) { return kTypeNames[static_cast<std::size_t>(type)]; }

std::optional<UserDefaults::Type> typeNamed(std::string_view name) {
    for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
        if (kTypeNames[i] == name) return static_cast<UserDefaults::Type>(i);
    }
    return std::nullopt;
}

// SQLite binds a null pointer as NULL, so an empty text or blob needs a real address.
const char* nonNull(std::string_view bytes) { return bytes.data() != nullptr ? bytes.data() : ""; }

std::int64_t truncated(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// One stored value as read back, typed by its row's type column.
struct Stored {
    UserDefaults::Type type;
    std::string bytes;
    std::int64_t integer = 0;
    double real = 0;
};
}  // namespace

struct UserDefaults::Store {
    std::mutex mutex;
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    std::filesystem::path file;

    bool open();
    void close();
    bool execute(const char* sql);
    bool prepare(const char* sql, sqlite3_stmt** statement);
    void write(std::string_view key, Type type, const std::function<int(sqlite3_stmt*)>& bindValue);
    std::optional<Stored> read(std::string_view key);
};

bool UserDefaults::Store::execute(const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool UserDefaults::Store::prepare(const char* sql, sqlite3_stmt** statement) {
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr) == SQLITE_OK;
}

bool UserDefaults::Store::open() {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) return false;
    sqlite3_busy_timeout(db, 5000);
    // WAL with FULL syncs each commit's log, so a set survives a crash and a power loss.
    bool wal = false;
    sqlite3_stmt* journal = nullptr;
    if (prepare("PRAGMA journal_mode = WAL", &journal) && sqlite3_step(journal) == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(journal, 0));
        wal = mode != nullptr && std::string_view(mode) == "wal";
    }
    sqlite3_finalize(journal);
    return wal && execute("PRAGMA synchronous = FULL") &&
           execute("CREATE TABLE IF NOT EXISTS defaults ("
                   "key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)") &&
           prepare("SELECT type, value FROM defaults WHERE key = ?1", &select) &&
           prepare("INSERT INTO defaults (key, type, value) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value",
                   &upsert) &&
           prepare("DELETE FROM defaults WHERE key = ?1", &remove);
}

void UserDefaults::Store::close() {
    for (sqlite3_stmt* statement : {select, upsert, remove}) sqlite3_finalize(statement);
    select = upsert = remove = nullptr;
    sqlite3_close_v2(db);
    db = nullptr;
}

void UserDefaults::Store::write(std::string_view key, Type type,
                                const std::function<int(sqlite3_stmt*)>& bindValue) {
    std::lock_guard lock(mutex);
    if (db == nullptr) return;
    const std::string_view kind = typeName(type);
    int result = sqlite3_bind_text(upsert, 1, nonNull(key), static_cast<int>(key.size()), SQLITE_STATIC);
    if (result == SQLITE_OK) result = sqlite3_bind_text(upsert, 2, kind.data(), static_cast<int>(kind.size()), SQLITE_STATIC);
    if (result == SQLITE_OK) result = bindValue(upsert);
    if (result == SQLITE_OK) result = sqlite3_step(upsert);
    if (result != SQLITE_DONE) {
        Console::print("❌ User defaults: could not save \"" + std::string(key) + "\": " + sqlite3_errmsg(db));
    }
    sqlite3_reset(upsert);
    sqlite3_clear_bindings(upsert);
}

std::optional<Stored> UserDefaults::Store::read(std::string_view key) {
    std::lock_guard lock(mutex);
    if (db == nullptr) return std::nullopt;
    std::optional<Stored> found;
    if (sqlite3_bind_text(select, 1, nonNull(key), static_cast<int>(key.size()), SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_step(select) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        if (auto type = typeNamed(name != nullptr ? name : "")) {
            Stored stored{*type, {}, 0, 0};
            switch (*type) {
            case Type::data:
            case Type::text: {
                const void* bytes = *type == Type::data ? sqlite3_column_blob(select, 1)
                                                        : static_cast<const void*>(sqlite3_column_text(select, 1));
                const int size = sqlite3_column_bytes(select, 1);
                if (bytes != nullptr) stored.bytes.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
                break;
            }
            case Type::integer:
            case Type::flag:
                stored.integer = sqlite3_column_int64(select, 1);
                stored.real = static_cast<double>(stored.integer);
                break;
            case Type::real:
                stored.real = sqlite3_column_double(select, 1);
                stored.integer = truncated(stored.real);
                break;
            }
            found = std::move(stored);
        }
    }
    sqlite3_reset(select);
    sqlite3_clear_bindings(select);
    return found;
}

UserDefaults& UserDefaults::standard() {
    static auto* defaults = new UserDefaults(Paths::configDirectory() / "defaults.sqlite3");
    return *defaults;
}

UserDefaults::UserDefaults(const std::filesystem::path& file) : store(std::make_unique<Store>()) {
    store->file = file;
    if (!store->open()) {
        const std::string reason = store->db != nullptr ? sqlite3_errmsg(store->db) : "out of memory";
        store->close();
        Console::print("❌ User defaults unavailable: " + file.string() + " (" + reason +
                       "); nothing set in this run will be kept");
    }
}

UserDefaults::~UserDefaults() { store->close(); }

void UserDefaults::setData(std::string_view key, std::string_view bytes) {
    store->write(key, Type::data, [bytes](sqlite3_stmt* statement) {
        return sqlite3_bind_blob64(statement, 3, nonNull(bytes), bytes.size(), SQLITE_STATIC);
    });
}

void UserDefaults::setText(std::string_view key, std::string_view text) {
    store->write(key, Type::text, [text](sqlite3_stmt* statement) {
        return sqlite3_bind_text64(statement, 3, nonNull(text), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    });
}

void UserDefaults::setInteger(std::string_view key, std::int64_t value) {
    store->write(key, Type::integer, [value](sqlite3_stmt* statement) { return sqlite3_bind_int64(statement, 3, value); });
}

void UserDefaults::setFlag(std::string_view key, bool value) {
    store->write(key, Type::flag, [value](sqlite3_stmt* statement) { return sqlite3_bind_int(statement, 3, value ? 1 : 0); });
}

void UserDefaults::setReal(std::string_view key, double value) {
    store->write(key, Type::real, [value](sqlite3_stmt* statement) { return sqlite3_bind_double(statement, 3, value); });
}

void UserDefaults::removeObject(std::string_view key) {
    std::lock_guard lock(store->mutex);
    if (store->db == nullptr) return;
    sqlite3_stmt* statement = store->remove;
    int result = sqlite3_bind_text(statement, 1, nonNull(key), static_cast<int>(key.size()), SQLITE_STATIC);
    if (result == SQLITE_OK) result = sqlite3_step(statement);
    if (result != SQLITE_DONE) {
        Console::print("❌ User defaults: could not remove \"" + std::string(key) + "\": " + sqlite3_errmsg(store->db));
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

std::optional<UserDefaults::Type> UserDefaults::typeForKey(std::string_view key) const {
    if (auto stored = store->read(key)) return stored->type;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::dataForKey(std::string_view key) const {
    auto stored = store->read(key);
    if (!stored || stored->type != Type::data) return std::nullopt;
    return std::move(stored->bytes);
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    auto stored = store->read(key);
    if (!stored || stored->type != Type::text) return std::nullopt;
    return std::move(stored->bytes);
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    auto stored = store->read(key);
    if (!stored || stored->type == Type::data || stored->type == Type::text) return 0;
    return stored->integer;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    auto stored = store->read(key);
    if (!stored || stored->type == Type::data || stored->type == Type::text) return false;
    return stored->type == Type::real ? stored->real != 0 : stored->integer != 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    auto stored = store->read(key);
    if (!stored || stored->type == Type::data || stored->type == Type::text) return 0;
    return stored->real;
}

}  // namespace core
