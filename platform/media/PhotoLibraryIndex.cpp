/*
 * Keeps one SQLite row per asset, with a `placed` flag that separates finished imports from
 * pending ones. A row starts at 0 through insertPending(), turns 1 through markPlaced() once the
 * file has its final name, and only then shows up in assets(). recover() settles the rows still at
 * 0 by looking for their files in the folder. The methods that run SQL take the mutex themselves,
 * so none of them may be called with it held.
 */
#include "platform/media/PhotoLibraryIndex.h"

#include <system_error>

namespace media {

namespace {
// recover() deletes whatever in the folder starts with this prefix, so a finished file must not be
// named this way.
constexpr const char* kStagingPrefix = ".incoming-";

// assets() compares against "video" and reads other text as an image, so the two must change
// together.
const char* kindName(PhotoAssetKind kind) { return kind == PhotoAssetKind::video ? "video" : "image"; }
}  // namespace

PhotoLibraryIndex::PhotoLibraryIndex(const std::filesystem::path& folder)
    // The media files themselves are not flushed to disk either: the index guards against an
    // application crash, which NORMAL survives, at a fraction of FULL's cost per import.
    : folder(folder), database(folder / ".keepsake-library.sqlite3", core::SqliteDatabase::Durability::applicationCrash) {
    // `placed` defaults to 0, which is how insertPending() makes a pending row without naming the
    // column. The keys refuse a second row with the same identifier or file name.
    database.execute(
        "CREATE TABLE IF NOT EXISTS assets ("
        " identifier TEXT PRIMARY KEY, kind TEXT NOT NULL, fileName TEXT NOT NULL UNIQUE,"
        " creationDate TEXT NOT NULL, pixelWidth INTEGER NOT NULL, pixelHeight INTEGER NOT NULL,"
        " duration REAL NOT NULL, placed INTEGER NOT NULL DEFAULT 0)");
}

std::string PhotoLibraryIndex::stagingName(const std::string& fileName) { return kStagingPrefix + fileName; }

std::string PhotoLibraryIndex::lastError() const {
    std::lock_guard lock(mutex);
    return database.lastError();
}

bool PhotoLibraryIndex::insertPending(const PhotoAsset& asset) {
    std::lock_guard lock(mutex);
    return database
        .prepare("INSERT INTO assets (identifier, kind, fileName, creationDate, pixelWidth, pixelHeight, duration)"
                 " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, asset.identifier)
        .bind(2, std::string_view(kindName(asset.kind)))
        .bind(3, asset.fileName)
        .bind(4, asset.creationDate)
        .bind(5, static_cast<std::int64_t>(asset.pixelWidth))
        .bind(6, static_cast<std::int64_t>(asset.pixelHeight))
        .bind(7, asset.duration)
        .run();
}

bool PhotoLibraryIndex::markPlaced(const std::string& identifier) {
    std::lock_guard lock(mutex);
    return database.prepare("UPDATE assets SET placed = 1 WHERE identifier = ?1").bind(1, identifier).run();
}

bool PhotoLibraryIndex::remove(const std::string& identifier) {
    std::lock_guard lock(mutex);
    return database.prepare("DELETE FROM assets WHERE identifier = ?1").bind(1, identifier).run();
}

std::vector<PhotoAsset> PhotoLibraryIndex::assets() const {
    std::lock_guard lock(mutex);
    std::vector<PhotoAsset> result;
    // The primary key is text, so the table keeps a separate rowid that grows with each insert;
    // ordering by it gives the order of import.
    auto rows = database.prepare(
        "SELECT identifier, kind, fileName, creationDate, pixelWidth, pixelHeight, duration"
        " FROM assets WHERE placed = 1 ORDER BY rowid");
    while (rows.step()) {
        result.push_back(PhotoAsset{rows.text(0), rows.text(1) == "video" ? PhotoAssetKind::video : PhotoAssetKind::image,
                                    rows.text(2), rows.text(3), static_cast<int>(rows.integer(4)),
                                    static_cast<int>(rows.integer(5)), rows.real(6)});
    }
    return result;
}

void PhotoLibraryIndex::recover() {
    // Pending rows are gathered first and handled after the lock is released, since markPlaced()
    // and remove() take the same mutex and would otherwise deadlock.
    std::vector<std::pair<std::string, std::string>> pending;
    {
        std::lock_guard lock(mutex);
        auto rows = database.prepare("SELECT identifier, fileName FROM assets WHERE placed = 0");
        while (rows.step()) pending.emplace_back(rows.text(0), rows.text(1));
    }
    std::error_code ignored;
    for (const auto& [identifier, fileName] : pending) {
        // The rename is atomic: a file at its final name is whole.
        if (std::filesystem::exists(folder / fileName, ignored)) {
            markPlaced(identifier);
        } else {
            // The file never got its final name. Its staged copy, if there is one, goes in the
            // sweep below.
            remove(identifier);
        }
    }
    // Also catches files staged just before a stop, for which no row was written yet. If the
    // folder cannot be listed, the iterator starts at its end and the loop does nothing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().filename().string().starts_with(kStagingPrefix)) std::filesystem::remove(entry.path(), ignored);
    }
}

}  // namespace media
