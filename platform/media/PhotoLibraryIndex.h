#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/PhotoLibrary.h"
#include "platform/core/SqliteDatabase.h"

namespace media {

// The library's SQLite index (<folder>/.keepsake-library.sqlite3). A row is written as
// pending before its file is renamed into place and marked placed after, so an import
// interrupted anywhere is either finished or undone by recover(). Any thread may call it.
class PhotoLibraryIndex {
public:
    explicit PhotoLibraryIndex(const std::filesystem::path& folder);

    // The name a file waits under, in the library folder, before it is renamed into place.
    static std::string stagingName(const std::string& fileName);
    bool isOpen() const { return database.isOpen(); }
    std::string lastError() const;

    bool insertPending(const PhotoAsset& asset);
    bool markPlaced(const std::string& identifier);
    bool remove(const std::string& identifier);
    // Placed assets only, oldest first.
    std::vector<PhotoAsset> assets() const;
    // Finishes imports whose file reached its place, undoes the others and removes stray
    // staged files.
    void recover();

private:
    std::filesystem::path folder;
    mutable std::mutex mutex;
    mutable core::SqliteDatabase database;
};

}  // namespace media
