#pragma once

#include <optional>
#include <string>

#include "app/backend/Records.h"
#include "app/saving/DownloadError.h"

// The outcome of one item of a save run.
struct DownloadResult {
    Media media;
    // True only when the photo library reported the item's asset created.
    bool success = false;
    // Absent exactly when `success` is true.
    std::optional<DownloadError> error;
    // The temporary file handed to the photo library (already deleted when the result is
    // delivered); absent when the item failed before the write.
    std::optional<std::string> savedPath;
};
