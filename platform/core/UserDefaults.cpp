/*
 * Stores typed values in one SQLite table that holds a key, the name of a type and a value per
 * row. Setters pass through Store::write with a small function that binds their value; typed
 * getters pass through Store::read, which turns a row into a Stored, and then accept or refuse its
 * type. One recursive mutex guards the connection, and a transaction keeps it from BEGIN to the
 * end. If opening the database or creating the table fails, `available` stays false: changes then
 * return false and getters answer as for a missing key.
 */
#include "platform/core/UserDefaults.h"

#include <array>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/core/Console.h"
#include "platform/core/Paths.h"
#include "platform/core/SqliteDatabase.h"

namespace core {

namespace {
// Indexed by the value of Type, so the order must match the enum. The names are written to the
// database, and rows under a renamed one would read as unknown.
constexpr std::array<std::string_view, 5> kTypeNames = {"data", "text", "integer", "flag", "real"};

std::string_view typeName(UserDefaults::Type type) { return kTypeNames[static_cast<std::size_t>(type)]; }

std::optional<UserDefaults::Type> typeNamed(std::string_view name) {
    for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
        if (kTypeNames[i] == name) return static_cast<UserDefaults::Type>(i);
    }
    return std::nullopt;
}

std::int64_t truncated(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// One stored value as read back, typed by its row's type column.
struct Stored {
    // Data and text fill only `bytes`. The numeric types fill both `integer` and `real`, so a
    // numeric getter can take its field without converting.
    UserDefaults::Type type;
    std::string bytes;
    std::int64_t integer = 0;
    double real = 0;
};

// The type is replaced together with the value, so setting a key again may change its type.
constexpr const char* kUpsert =
    "INSERT INTO defaults (key, type, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
}  // namespace

struct UserDefaults::Store {
    // Recursive, so that the gets and sets inside a transaction run under the lock it holds.
    std::recursive_mutex mutex;
    SqliteDatabase database;
    // Set once in the constructor; the methods test it before they touch the database.
    bool available = false;

    explicit Store(const std::filesystem::path& file)
        // WAL with FULL syncs each commit's log, so a set survives a crash and a power loss.
        : database(file, SqliteDatabase::Durability::powerLoss, kBusyTimeout) {
        // The value column has no declared type, so SQLite keeps blobs, text, integers and reals
        // as they were bound instead of converting them.
        available = database.isOpen() && database.execute("CREATE TABLE IF NOT EXISTS defaults ("
                                                          "key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)");
    }

    // Binds the key and the type's name, then lets `bindValue` fill parameter 3. That function
    // runs before write returns, so the setters may capture views of their arguments. The lock
    // also covers lastError(), so another thread's call cannot replace the message first.
    template <class Bind>
    bool write(std::string_view key, Type type, Bind bindValue) {
        std::lock_guard lock(mutex);
        if (!available) return false;
        auto upsert = database.prepare(kUpsert);
        upsert.bind(1, key).bind(2, typeName(type));
        bindValue(upsert);
        if (upsert.run()) return true;
        Console::print("❌ User defaults: could not save \"" + std::string(key) + "\": " + database.lastError());
        return false;
    }

    std::optional<Stored> read(std::string_view key) {
        std::lock_guard lock(mutex);
        if (!available) return std::nullopt;
        auto select = database.prepare("SELECT type, value FROM defaults WHERE key = ?1");
        if (!select.bind(1, key).step()) return std::nullopt;
        const auto type = typeNamed(select.text(0));
        // A type name not in the table reads as if the key were missing; contains still finds such
        // a row.
        if (!type) return std::nullopt;
        Stored stored{*type, {}, 0, 0};
        switch (*type) {
        case Type::data: stored.bytes = select.blob(1); break;
        case Type::text: stored.bytes = select.text(1); break;
        case Type::integer:
        case Type::flag:
            stored.integer = select.integer(1);
            // Integers beyond 2^53 in size may be rounded here; `integer` keeps the exact value.
            stored.real = static_cast<double>(stored.integer);
            break;
        case Type::real:
            stored.real = select.real(1);
            stored.integer = truncated(stored.real);
            break;
        }
        return stored;
    }
};

UserDefaults& UserDefaults::standard() {
    // Created on first use and never destroyed, so code that runs late in the process's end can
    // still use it.
    static auto* defaults = new UserDefaults(Paths::configDirectory() / "defaults.sqlite3");
    return *defaults;
}

// A store that cannot be opened still yields a usable object, whose calls then fail without
// printing again.
UserDefaults::UserDefaults(const std::filesystem::path& file) : store(std::make_unique<Store>(file)) {
    if (!store->available) {
        Console::print("❌ User defaults unavailable: " + file.string() + " (" + store->database.lastError() +
                       "); nothing set in this run will be kept");
    }
}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::setData(std::string_view key, std::string_view bytes) {
    return store->write(key, Type::data, [bytes](auto& statement) { statement.bindBlob(3, bytes); });
}

bool UserDefaults::setText(std::string_view key, std::string_view text) {
    return store->write(key, Type::text, [text](auto& statement) { statement.bind(3, text); });
}

bool UserDefaults::setInteger(std::string_view key, std::int64_t value) {
    return store->write(key, Type::integer, [value](auto& statement) { statement.bind(3, value); });
}

bool UserDefaults::setFlag(std::string_view key, bool value) {
    return store->write(key, Type::flag, [value](auto& statement) { statement.bind(3, std::int64_t{value ? 1 : 0}); });
}

bool UserDefaults::setReal(std::string_view key, double value) {
    return store->write(key, Type::real, [value](auto& statement) { statement.bind(3, value); });
}

bool UserDefaults::removeObject(std::string_view key) {
    std::lock_guard lock(store->mutex);
    if (!store->available) return false;
    // Removing a key that is not there also counts as success, since no row count is checked.
    if (store->database.prepare("DELETE FROM defaults WHERE key = ?1").bind(1, key).run()) return true;
    Console::print("❌ User defaults: could not remove \"" + std::string(key) + "\": " + store->database.lastError());
    return false;
}

bool UserDefaults::copyValue(std::string_view from, std::string_view to) {
    std::lock_guard lock(store->mutex);
    if (!store->available) return false;
    // The copy happens inside SQL and never passes through typeNamed, which is how unknown types
    // survive. The WHERE clause is also needed for parsing: without one, SQLite could take ON for
    // a join condition.
    auto copy = store->database.prepare(
        "INSERT INTO defaults (key, type, value) SELECT ?2, type, value FROM defaults WHERE key = ?1 "
        "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value");
    const bool ran = copy.bind(1, from).bind(2, to).run();
    // A missing source selects no row, so the statement runs but changes nothing; the count tells
    // that apart from a real copy.
    if (ran && store->database.changes() == 1) return true;
    Console::print("❌ User defaults: could not copy \"" + std::string(from) + "\" to \"" + std::string(to) +
                   "\": " + (ran ? "nothing is stored under it" : store->database.lastError()));
    return false;
}

// The mutex is held while `change` runs, so sets from other threads wait and cannot slip into the
// open transaction. For the same reason `change` must not wait for another thread that uses this
// store. A failed set inside does not undo the rest by itself: `change` has to return false for
// that.
bool UserDefaults::transaction(const std::function<bool()>& change) {
    std::lock_guard lock(store->mutex);
    if (!store->available) return false;
    // IMMEDIATE takes the write lock at the start, so a lock held by another process makes the
    // call fail here, before `change` has run.
    if (!store->database.execute("BEGIN IMMEDIATE")) {
        Console::print("❌ User defaults: could not start a change: " + store->database.lastError());
        return false;
    }
    if (!change()) {
        store->database.execute("ROLLBACK");
        return false;
    }
    if (store->database.execute("COMMIT")) return true;
    // The reason is read before the rollback, which could replace it. A failed COMMIT can leave
    // the transaction open, and the next BEGIN would then fail, hence the ROLLBACK.
    Console::print("❌ User defaults: could not commit a change: " + store->database.lastError());
    store->database.execute("ROLLBACK");
    return false;
}

bool UserDefaults::contains(std::string_view key) const {
    std::lock_guard lock(store->mutex);
    if (!store->available) return false;
    return store->database.prepare("SELECT 1 FROM defaults WHERE key = ?1").bind(1, key).step();
}

std::optional<UserDefaults::Type> UserDefaults::typeForKey(std::string_view key) const {
    if (auto stored = store->read(key)) return stored->type;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::dataForKey(std::string_view key) const {
    auto stored = store->read(key);
    if (!stored || stored->type != Type::data) return std::nullopt;
    // `stored` is a local copy of the row, so its bytes can be moved out.
    return std::move(stored->bytes);
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    auto stored = store->read(key);
    if (!stored || stored->type != Type::text) return std::nullopt;
    return std::move(stored->bytes);
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    auto stored = store->read(key);
    // Only the non-numeric types are named here and in the two getters below, so a new type
    // without a number has to be added to all three.
    if (!stored || stored->type == Type::data || stored->type == Type::text) return 0;
    return stored->integer;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    auto stored = store->read(key);
    if (!stored || stored->type == Type::data || stored->type == Type::text) return false;
    // A real is tested before truncation: 0.5 has the integer 0 but still counts as true.
    return stored->type == Type::real ? stored->real != 0 : stored->integer != 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    auto stored = store->read(key);
    if (!stored || stored->type == Type::data || stored->type == Type::text) return 0;
    return stored->real;
}

}  // namespace core
