#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/core/Url.h"

namespace core {
class SerialQueue;
}

namespace net {

// Downloads pictures for views and keeps them: the bodies of recent loads in memory, every
// accepted body on disk under core::Paths::cacheDirectory()/images. Each load names the target
// it fills (an image view); a newer load for the same target replaces the older, whose result
// is then dropped. Decoding is the caller's: the delivery says whether the bytes were a picture,
// and only accepted bytes are kept. Main thread only.
class ImageLoader {
public:
    // Shows the bytes in the target; returns false when they are not a picture.
    using Delivery = std::function<bool(const std::string& bytes)>;
    using Target = const void*;

    static constexpr std::uintmax_t kDefaultDiskLimit = std::uintmax_t{100} << 20;

    // Keeps up to `memoryLimit` bytes of bodies in memory and up to `diskLimit` bytes of files
    // in `cacheDirectory`, the oldest files going first.
    ImageLoader(std::filesystem::path cacheDirectory, std::size_t memoryLimit,
                std::uintmax_t diskLimit = kDefaultDiskLimit);
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // Made on first use over core::Paths::cacheDirectory()/images with a 32 MB memory cache and
    // a 100 MB disk cache.
    static ImageLoader& shared();

    // Starts loading the URL for the target, replacing the target's earlier load. A body in
    // memory is delivered inside this call; one on disk or from the network later on the main
    // queue. No URL only forgets the earlier load. A failed download delivers nothing.
    void load(Target target, const std::optional<core::Url>& url, Delivery deliver);
    // Forgets the target's load, if any: its result will not be delivered.
    void cancel(Target target);

    // The body kept in memory for the URL, if any.
    std::optional<std::string> cachedBytes(const std::string& url) const;
    // Where the body of the URL is (or would be) kept on disk.
    std::filesystem::path diskPath(const std::string& url) const;
    // Empties the memory cache; the disk cache stays.
    void clearMemory();
    // How many network requests this loader has started.
    int networkRequests() const { return requests; }

private:
    struct Pending {
        std::uint64_t generation;
        std::string url;
        Delivery deliver;
    };
    void fetch(Target target, std::uint64_t generation, std::string url);
    void arrived(Target target, std::uint64_t generation, const std::string& url, std::string bytes, bool fromDisk);
    void remember(const std::string& url, std::string bytes);

    std::filesystem::path directory;
    std::size_t memoryLimit;
    std::uintmax_t diskLimit;
    std::size_t memoryUsed = 0;
    std::list<std::pair<std::string, std::string>> recent;  // most recently used first
    std::unordered_map<std::string, std::list<std::pair<std::string, std::string>>::iterator> byUrl;
    std::map<Target, Pending> pending;
    std::uint64_t nextGeneration = 1;
    int requests = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::unique_ptr<core::SerialQueue> disk;
};

}  // namespace net
