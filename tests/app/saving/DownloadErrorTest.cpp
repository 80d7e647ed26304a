/*
 * Checks the user-visible text of each kind of download error and that two errors are equal only
 * when both their kind and their detail match.
 */
#include <gtest/gtest.h>

#include "app/saving/DownloadError.h"

TEST(DownloadError, TextsAndEquality) {
    struct Case {
        DownloadError error;
        const char* text;
    };
    // The kinds with a detail put it after a fixed prefix. An empty detail leaves the prefix with
    // its trailing space, and no fallback text is put in.
    const Case cases[] = {
        {DownloadError::networkError("The request timed out."), "Network error: The request timed out."},
        {DownloadError::networkError(""), "Network error: "},
        {DownloadError::saveFailed("Unknown error"), "Failed to save: Unknown error"},
        {DownloadError::ffmpegFailed("Unknown error"), "Conversion failed: Unknown error"},
        {DownloadError::invalidURL(), "Invalid media URL"},
        {DownloadError::permissionDenied(), "Photo library access denied. Please enable it in Settings."},
        {DownloadError::unknownError(), "An unknown error occurred"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.errorDescription(), c.text);

    EXPECT_EQ(DownloadError::invalidURL(), DownloadError::invalidURL());
    EXPECT_EQ(DownloadError::saveFailed("a"), DownloadError::saveFailed("a"));
    EXPECT_NE(DownloadError::saveFailed("a"), DownloadError::saveFailed("b"));
    // The same detail under a different kind must still compare unequal.
    EXPECT_NE(DownloadError::networkError("a"), DownloadError::saveFailed("a"));
    EXPECT_NE(DownloadError::permissionDenied(), DownloadError::unknownError());
}
