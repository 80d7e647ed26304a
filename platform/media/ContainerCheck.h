#pragma once

#include <filesystem>
#include <string_view>

namespace media {

// Reads the top-level structure of a media file without decoding it, to tell a file that was
// cut short from a whole one where the demuxer does not.
class ContainerCheck {
public:
    // True when the file's own structure says there is more than the file holds: top-level
    // boxes (MP4, QuickTime), a Matroska segment or RIFF chunks (AVI) that run past its end,
    // GIF blocks that do not reach its trailer, or PNG chunks that do not reach their end
    // chunk whole. `demuxer` is FFmpeg's name of the input format; other formats declare
    // nothing to check.
    static bool isCutShort(const std::filesystem::path& file, std::string_view demuxer);
    // True when the GIF's blocks follow one another from its header to its trailer.
    static bool gifIsWhole(const std::filesystem::path& file);
};

}  // namespace media
