/*
 * Picks the user-facing sentence by the failure's kind; only the first three kinds append the
 * detail.
 */
#include "app/saving/DownloadError.h"

std::string DownloadError::errorDescription() const {
    switch (errorKind) {
        case Kind::networkError:
            return "Network error: " + errorDetail;
        case Kind::saveFailed:
            return "Failed to save: " + errorDetail;
        case Kind::ffmpegFailed:
            return "Conversion failed: " + errorDetail;
        case Kind::invalidURL:
            return "Invalid media URL";
        case Kind::permissionDenied:
            return "Photo library access denied. Please enable it in Settings.";
        // Leaves the switch for the shared fallback text, which keeps every path returning a
        // string.
        case Kind::unknownError:
            break;
    }
    return "An unknown error occurred";
}
