/*
 * Looks for a picture's bytes in memory, then on disk, then on the network. load() serves a memory
 * hit itself; otherwise it registers a pending entry and reads the file on the disk queue, going
 * on to fetch() when that fails. Both ways end in arrived(), which stores the bytes only if the
 * delivery accepts them. The loader's maps, list and counters are used on the main thread, while
 * disk tasks work on captured copies. Generations are checked on the way, so results of replaced
 * or cancelled loads are dropped.
 */
#include "platform/net/ImageLoader.h"

#include <QCryptographicHash>
#include <QByteArray>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/core/MainQueue.h"
#include "platform/core/Paths.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/Uuid.h"
#include "platform/net/UrlSession.h"

namespace net {

namespace {

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return std::nullopt;
    return bytes;
}

// Written beside its place and renamed, so a reader never sees half a file.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // The dot makes trimFolder() pass over the file, and the UUID keeps separate writes from
    // sharing a name.
    const auto temporary = path.parent_path() / ("." + core::makeUuid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.good()) {
            out.close();
            std::filesystem::remove(temporary, error);
            return;
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error) std::filesystem::remove(temporary, error);
}

// Removes the oldest files (by their last write) until the folder holds at most `limit` bytes.
void trimFolder(const std::filesystem::path& folder, std::uintmax_t limit) {
    struct Entry {
        std::filesystem::file_time_type written;
        std::uintmax_t size;
        std::filesystem::path path;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    std::error_code error;
    // On an error the iterator equals the end, so a missing folder leaves nothing to trim.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // Files being written start with a dot; their rename is still to come.
        if (entry.path().filename().string().starts_with('.') || !entry.is_regular_file(error)) continue;
        const auto size = entry.file_size(error);
        if (error) continue;
        entries.push_back({entry.last_write_time(error), size, entry.path()});
        total += size;
    }
    if (total <= limit) return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.written < b.written; });
    // With a limit of 100 and files of 50, 40 and 30 from oldest to newest, the total of 120 falls
    // to 70 after the first removal and the loop stops. A file that cannot be removed stays in the
    // total, so newer ones go instead.
    for (const auto& entry : entries) {
        if (total <= limit) break;
        if (std::filesystem::remove(entry.path, error)) total -= entry.size;
    }
}

// A missing response counts as success too; the caller checks the error and the data separately.
bool isSuccess(const std::optional<UrlResponse>& response) {
    // Non-HTTP responses (file URLs) have no status.
    if (!response || !response->statusCode) return true;
    return *response->statusCode >= 200 && *response->statusCode <= 299;
}

}  // namespace

ImageLoader::ImageLoader(std::filesystem::path cacheDirectory, std::size_t memoryLimit, std::uintmax_t diskLimit)
    : directory(std::move(cacheDirectory)),
      memoryLimit(memoryLimit),
      diskLimit(diskLimit),
      disk(std::make_unique<core::SerialQueue>("keepsake.imageloader.disk")) {}

ImageLoader::~ImageLoader() = default;

ImageLoader& ImageLoader::shared() {
    // Never deleted, so no destructor runs at exit while queued work may still refer to the
    // loader.
    static ImageLoader* loader = new ImageLoader(core::Paths::cacheDirectory() / "images", 32u << 20);
    return *loader;
}

void ImageLoader::load(Target target, const std::optional<core::Url>& url, Delivery deliver) {
    // Done before anything else, so that a call without a URL or with a memory hit also voids the
    // target's earlier load.
    pending.erase(target);
    if (!url) return;
    const std::string address = url->text();
    if (auto hit = byUrl.find(address); hit != byUrl.end()) {
        // Splicing moves the node to the front without invalidating the iterator kept in byUrl.
        recent.splice(recent.begin(), recent, hit->second);
        // Copied, since the delivery may load again and so change the cache.
        const std::string bytes = hit->second->second;
        if (deliver(bytes)) return;
        // Not a picture after all: forget it and fetch afresh.
        memoryUsed -= hit->second->second.size();
        recent.erase(hit->second);
        byUrl.erase(hit);
    }
    // The target and even the URL can be the same in a newer load, so only this number tells the
    // two apart.
    const std::uint64_t generation = nextGeneration++;
    pending[target] = Pending{generation, address, std::move(deliver)};
    // The weak pointer expires with the loader and is tested on the main queue before any member
    // is used; the disk task itself needs only the captured path.
    disk->async([this, guard = std::weak_ptr<bool>(alive), target, generation, address, path = diskPath(address)] {
        auto bytes = readFile(path);
        core::MainQueue::async([this, guard, target, generation, address, bytes = std::move(bytes)]() mutable {
            if (guard.expired()) return;
            if (bytes) {
                arrived(target, generation, address, std::move(*bytes), true);
            } else {
                fetch(target, generation, address);
            }
        });
    });
}

void ImageLoader::cancel(Target target) { pending.erase(target); }

void ImageLoader::fetch(Target target, std::uint64_t generation, std::string url) {
    auto found = pending.find(target);
    // The load may have been cancelled or replaced during the disk read; no request is started for
    // it then.
    if (found == pending.end() || found->second.generation != generation) return;
    auto parsed = core::Url::parse(url);
    if (!parsed) return;
    ++requests;
    auto task = UrlSession::shared().dataTask(
        *parsed, [this, guard = std::weak_ptr<bool>(alive), target, generation, url](
                     std::optional<std::string> data, std::optional<UrlResponse> response, std::optional<UrlError> error) {
            // An error, an empty body or an HTTP status outside 200 to 299 ends the load here,
            // without a delivery.
            if (error || !data || data->empty() || !isSuccess(response)) return;
            core::MainQueue::async([this, guard, target, generation, url, bytes = std::move(*data)]() mutable {
                if (!guard.expired()) arrived(target, generation, url, std::move(bytes), false);
            });
        });
    task->resume();
}

void ImageLoader::arrived(Target target, std::uint64_t generation, const std::string& url, std::string bytes,
                          bool fromDisk) {
    auto found = pending.find(target);
    if (found == pending.end() || found->second.generation != generation) return;
    // Taken out of the map before it is called, since the delivery may start a new load for the
    // same target and that entry must survive.
    Delivery deliver = std::move(found->second.deliver);
    pending.erase(found);
    if (!deliver(bytes)) {
        // A broken cache file would fail every later load too.
        if (fromDisk) {
            disk->async([path = diskPath(url)] {
                std::error_code error;
                std::filesystem::remove(path, error);
            });
        }
        return;
    }
    if (!fromDisk) {
        // The bytes are copied because remember() takes the original below. Trimming follows the
        // write in the same task, so the new file counts towards the limit.
        disk->async([path = diskPath(url), bytes, limit = diskLimit] {
            writeFile(path, bytes);
            trimFolder(path.parent_path(), limit);
        });
    }
    remember(url, std::move(bytes));
}

void ImageLoader::remember(const std::string& url, std::string bytes) {
    // A body larger than the whole limit would push out everything, itself included.
    if (bytes.size() > memoryLimit) return;
    // Two targets may load the same URL at once, so an entry can already be here; its size comes
    // off first, or it would be counted twice.
    if (auto old = byUrl.find(url); old != byUrl.end()) {
        memoryUsed -= old->second->second.size();
        recent.erase(old->second);
        byUrl.erase(old);
    }
    memoryUsed += bytes.size();
    recent.emplace_front(url, std::move(bytes));
    byUrl[url] = recent.begin();
    // With a limit of 32 MB, 30 MB in use and 5 MB added, the least recently used bodies go until
    // at least 3 MB are freed. The new one stays, as it fits alone.
    while (memoryUsed > memoryLimit) {
        memoryUsed -= recent.back().second.size();
        // The map entry goes first, because its key is read from the node that pop_back()
        // destroys.
        byUrl.erase(recent.back().first);
        recent.pop_back();
    }
}

// Unlike load(), this leaves the order of recent use as it is.
std::optional<std::string> ImageLoader::cachedBytes(const std::string& url) const {
    auto hit = byUrl.find(url);
    if (hit == byUrl.end()) return std::nullopt;
    return hit->second->second;
}

std::filesystem::path ImageLoader::diskPath(const std::string& url) const {
    // The hex digest gives a fixed 64-character name without slashes or a leading dot, whatever
    // the URL holds.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(url), QCryptographicHash::Sha256).toHex();
    return directory / digest.toStdString();
}

// Pending loads are left alone and may fill the cache again.
void ImageLoader::clearMemory() {
    recent.clear();
    byUrl.clear();
    memoryUsed = 0;
}

}  // namespace net
