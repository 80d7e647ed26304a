/*
 * Drives the shared save manager and records what it reports, for tests to inspect afterwards.
 * Callbacks are installed first, then the run is started, then the run loop turns until enough
 * completions have arrived. The callbacks hold a pointer to the SaveRun, so it must stay in place
 * until its runs have ended, and installing another one replaces them.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/saving/SaveManager.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/media/PhotoLibrary.h"

// One save run through the shared manager, with everything its callbacks received.
struct SaveRun {
    std::vector<std::string> statuses;
    int completions = 0;
    bool allSucceeded = false;
    std::vector<DownloadResult> results;
    // Stays true once any callback has arrived off the main thread.
    bool callbacksOffMainThread = false;

    // Installs the callbacks, starts the run and waits for its end.
    explicit SaveRun(std::vector<Media> medias) {
        install();
        SaveManager::shared().saveMedias(std::move(medias));
        wait();
    }
    SaveRun() = default;

    void install() {
        auto& manager = SaveManager::shared();
        manager.onStatusUpdate = [this](const std::string& status) {
            callbacksOffMainThread |= !core::MainQueue::isMainThread();
            statuses.push_back(status);
        };
        manager.onComplete = [this](bool all, std::vector<DownloadResult> list) {
            callbacksOffMainThread |= !core::MainQueue::isMainThread();
            ++completions;
            allSucceeded = all;
            results = std::move(list);
        };
    }
    void wait(int expectedCompletions = 1) {
        // A timeout fails the test but returns only from this method, so the caller carries on.
        ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return completions >= expectedCompletions; }, 120));
        // Gives late callbacks a chance to arrive, so an unexpected second completion is counted
        // too.
        core::testing::RunLoop::current().runUntilIdle();
    }
};

inline Media photo(const std::string& url) { return Media{false, std::nullopt, url, std::nullopt}; }
inline Media video(const std::string& url, std::optional<bool> convert) {
    return Media{true, std::nullopt, url, convert};
}

inline void grantPhotoAccess() {
    media::PhotoLibrary::shared().setAuthorizationStatus(media::PhotoAuthorizationStatus::authorized);
}

// What a run left in the temporary folder.
inline std::vector<std::string> temporaryFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(core::Paths::temporaryDirectory()))
        names.push_back(entry.path().filename().string());
    return names;
}

// Joined without a separator, so the directory has to end in one.
inline std::string temporaryPath(const std::string& name) { return core::Paths::temporaryDirectory() + name; }
