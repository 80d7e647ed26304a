#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace media {

// Reads the top-level structure of a media file without decoding it, to tell a file that was
// cut short from a whole one where the demuxer does not.
class ContainerCheck {
public:
    // The size in bytes that the file's own top-level boxes (MP4, QuickTime), its Matroska
    // segment or its RIFF chunks (AVI) say it has; none when the format declares none or the header cannot be read.
    // `demuxer` is FFmpeg's name of the input format.
    static std::optional<std::uint64_t> declaredSize(const std::filesystem::path& file, std::string_view demuxer);
    // True when the GIF's blocks follow one another from its header to its trailer.
    static bool gifIsWhole(const std::filesystem::path& file);
};

}  // namespace media
