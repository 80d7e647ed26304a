#pragma once

#include <filesystem>

namespace media {

// The length of a media file, read in process with libavformat.
class MediaDuration {
public:
    // Seconds; 0 when the file cannot be read or announces no duration.
    static double seconds(const std::filesystem::path& file);
};

}  // namespace media
