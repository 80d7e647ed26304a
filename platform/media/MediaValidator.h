#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <string>

namespace media {

// What the photo library records of a file it has proven to be an image or a video.
struct MediaFacts {
    std::string extension;  // of the real format, without the dot ("jpg", "png", "mp4", ...)
    int pixelWidth = 0;
    int pixelHeight = 0;
    double duration = 0;  // seconds; 0 for images
};

// Proves that a file is what it claims before it enters the library. Failures are English
// sentences fit to show.
class MediaValidator {
public:
    // An image that decodes (a scaled-down decode) and, for JPEG, ends with its end marker.
    static tl::expected<MediaFacts, std::string> validateImage(const std::filesystem::path& file);
    // A video stream whose first frame decodes, with a positive duration and every indexed
    // sample inside the file; cover art and single images do not count.
    static tl::expected<MediaFacts, std::string> validateVideo(const std::filesystem::path& file);
};

}  // namespace media
