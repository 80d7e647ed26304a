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
    // An image that decodes whole: a JPEG through libjpeg with no warning (what follows its
    // end is allowed), a PNG through libpng row by row with every checksum sound, every
    // frame of an animated image.
    static tl::expected<MediaFacts, std::string> validateImage(const std::filesystem::path& file);
    // A video stream whose first frame decodes, with a positive duration, every indexed
    // sample inside the file, a container that ends where it says, and packets (read to the
    // end, not decoded) that reach the declared duration, or give the duration when none is
    // declared; cover art, single images and one-frame videos do not count.
    static tl::expected<MediaFacts, std::string> validateVideo(const std::filesystem::path& file);
};

}  // namespace media
