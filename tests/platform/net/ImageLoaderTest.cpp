// The image loader against the local backend: bodies kept in memory and on disk, and a newer
// load into the same target replacing the older one.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/net/ImageLoader.h"
#include "tests/support/LocalBackend.h"

namespace {

// What each target was given, in order.
struct Deliveries {
    std::map<int, std::vector<std::string>> byTarget;
    // The delivery holds a pointer to this object, which must stay in place while a load can still
    // deliver. Returning true accepts the bytes; a delivery that returns false keeps them out of
    // the cache.
    net::ImageLoader::Delivery into(int target) {
        return [this, target](const std::string& bytes) {
            byTarget[target].push_back(bytes);
            return true;
        };
    }
    // Uses `count`, because `byTarget[target]` would create an empty entry and make a target look
    // served from then on.
    bool has(int target) const { return byTarget.count(target) != 0; }
};

bool waitFor(const std::function<bool()>& condition) {
    return core::testing::RunLoop::current().waitUntil(condition, 30);
}

}  // namespace

TEST(ImageLoader, KeepsBodiesInMemoryAndOnDisk) {
    testsupport::LocalBackend backend;
    const auto url = *core::Url::parse(backend.url("/media/photo-thumb.jpeg"));
    const auto directory = core::Paths::cacheDirectory() / "loader-test";
    Deliveries deliveries;
    // Only the addresses matter: each one names a target to the loader, and the values are not
    // read.
    int first = 1, second = 2, third = 3;
    {
        // The inner scope ends this loader before the next one opens the same directory, so its
        // memory is gone and only the disk can answer.
        net::ImageLoader loader(directory, 1 << 20);
        loader.load(&first, url, deliveries.into(1));
        ASSERT_TRUE(waitFor([&] { return deliveries.has(1); }));
        EXPECT_EQ(loader.networkRequests(), 1);
        const std::string body = deliveries.byTarget[1].front();
        EXPECT_GT(body.size(), 100u);
        EXPECT_EQ(loader.cachedBytes(url.text()), body);

        // From memory: inside the call, without a request.
        loader.load(&second, url, deliveries.into(2));
        ASSERT_TRUE(deliveries.has(2));
        EXPECT_EQ(deliveries.byTarget[2].front(), body);
        EXPECT_EQ(loader.networkRequests(), 1);
        // The file may appear later than the delivery. Without this wait the next loader could
        // look before it exists and go to the network.
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(loader.diskPath(url.text())); }));
    }
    // A fresh loader (a later run) finds the body on disk.
    net::ImageLoader loader(directory, 1 << 20);
    loader.load(&third, url, deliveries.into(3));
    // Unlike a body in memory, one on disk is not delivered inside the call; it comes once the
    // loop turns.
    EXPECT_FALSE(deliveries.has(3));
    ASSERT_TRUE(waitFor([&] { return deliveries.has(3); }));
    EXPECT_EQ(deliveries.byTarget[3].front(), deliveries.byTarget[1].front());
    EXPECT_EQ(loader.networkRequests(), 0);
}

TEST(ImageLoader, ANewerLoadReplacesTheOlderAndFailuresLeaveNothing) {
    testsupport::LocalBackend backend;
    const auto quick = *core::Url::parse(backend.url("/media/photo-thumb.jpeg"));
    // The 404 names an image type and has a body, so the status alone must keep it from being
    // delivered and cached.
    const auto missing = *core::Url::parse(backend.url("/fault/status/404?type=image/jpeg&body=gone"));
    const auto slow = *core::Url::parse(backend.url("/fault/slow?bytes=4096&chunkMs=20"));
    net::ImageLoader loader(core::Paths::cacheDirectory() / "loader-test", 1 << 20);
    Deliveries deliveries;
    int cell = 1, other = 2, cleared = 3;

    // The cell is reused for another item before its first picture arrives.
    loader.load(&cell, quick, deliveries.into(1));
    loader.load(&cell, slow, deliveries.into(1));
    loader.load(&other, missing, deliveries.into(2));
    loader.load(&cleared, quick, deliveries.into(3));
    // A load without a URL clears the target: the load under way is dropped and nothing is
    // delivered in its place.
    loader.load(&cleared, std::nullopt, deliveries.into(3));
    // The slow body comes last of all.
    ASSERT_TRUE(waitFor([&] { return deliveries.has(1); }));
    core::testing::RunLoop::current().runUntilIdle();

    // One delivery of 4096 bytes is the slow body. Had the replaced load still delivered, there
    // would be two entries or one of another size.
    ASSERT_EQ(deliveries.byTarget[1].size(), 1u);
    EXPECT_EQ(deliveries.byTarget[1].front().size(), 4096u);
    EXPECT_FALSE(deliveries.has(2));
    EXPECT_FALSE(deliveries.has(3));
    EXPECT_FALSE(loader.cachedBytes(missing.text()).has_value());
    EXPECT_FALSE(std::filesystem::exists(loader.diskPath(missing.text())));
    // Replaced loads are dropped, not kept.
    EXPECT_FALSE(loader.cachedBytes(quick.text()).has_value());
}

TEST(ImageLoader, BytesTheDeliveryRefusesAreNotKept) {
    testsupport::LocalBackend backend;
    const auto page = *core::Url::parse(backend.url("/media/error-page.jpeg"));
    net::ImageLoader loader(core::Paths::cacheDirectory() / "loader-test", 1 << 20);
    int target = 1;
    int refusals = 0;
    loader.load(&target, page, [&](const std::string&) {
        ++refusals;
        return false;
    });
    ASSERT_TRUE(waitFor([&] { return refusals == 1; }));
    // The refusal is seen inside the delivery, before the loader has acted on it. Running until
    // idle lets a wrongly kept body show up before the checks.
    core::testing::RunLoop::current().runUntilIdle();
    EXPECT_FALSE(loader.cachedBytes(page.text()).has_value());
    EXPECT_FALSE(std::filesystem::exists(loader.diskPath(page.text())));
}

TEST(ImageLoader, TheDiskCacheKeepsToItsLimitOldestOut) {
    testsupport::LocalBackend backend;
    const auto directory = core::Paths::cacheDirectory() / "limited";
    // The addresses of the elements serve as targets, so the vector must be complete before the
    // first load; growing it later could move them.
    std::vector<core::Url> urls;
    for (const char* name : {"photo-thumb.jpeg", "video-thumb.jpeg", "video-convert-thumb.jpeg"})
        urls.push_back(*core::Url::parse(backend.url(std::string("/media/") + name)));
    // Sizes first, from a loader without a limit worth the name.
    std::vector<std::uintmax_t> sizes;
    {
        Deliveries deliveries;
        net::ImageLoader sizing(core::Paths::cacheDirectory() / "sizing", 1 << 20);
        for (std::size_t i = 0; i < urls.size(); ++i) {
            sizing.load(&urls[i], urls[i], deliveries.into(static_cast<int>(i)));
            ASSERT_TRUE(waitFor([&] { return deliveries.has(static_cast<int>(i)); }));
            sizes.push_back(deliveries.byTarget[static_cast<int>(i)].front().size());
        }
    }
    // Room for the first two; the third pushes the oldest out.
    net::ImageLoader loader(directory, 1 << 20, sizes[0] + sizes[1]);
    Deliveries deliveries;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        loader.load(&urls[i], urls[i], deliveries.into(static_cast<int>(i)));
        // Waiting for each file before the next load fixes the order of their ages, on which the
        // choice of the oldest depends.
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(loader.diskPath(urls[i].text())); }));
    }
    // The new file can be there before the old one is gone, so the removal is waited for as well.
    EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(loader.diskPath(urls[0].text())); }));
    EXPECT_TRUE(std::filesystem::exists(loader.diskPath(urls[2].text())));
    std::uintmax_t total = 0;
    // Adds up what really lies in the directory, not what the loader believes it holds.
    for (const auto& entry : std::filesystem::directory_iterator(directory)) total += entry.file_size();
    EXPECT_LE(total, sizes[0] + sizes[1]);
}
