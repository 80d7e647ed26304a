#pragma once

#include <functional>
#include <string>

namespace services {

// The store's review request. The desktop has no review sheet of its own, so the request is
// handed to the application's prompt (an in-app question offering the store page) at most once
// per installation, and only while a store page (the setting "storePageURL") is configured;
// nothing opens by itself. Main thread only.
class StoreReview {
public:
    StoreReview() = delete;

    // Shows the application's offer to open the store page.
    using Prompt = std::function<void(const std::string& storePageURL)>;
    // The user-defaults flag that records that the prompt has been shown.
    static constexpr const char* kRequestedKey = "storeReviewRequested";

    // Runs `prompt` with the store page unless it ran before in this installation or no page is
    // configured; returns whether it ran.
    static bool requestReview(const Prompt& prompt);
};

}  // namespace services
