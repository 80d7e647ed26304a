#include "platform/media/MediaDuration.h"

#include "platform/media/AVFormatInput.h"

namespace media {

double MediaDuration::seconds(const std::filesystem::path& file) {
    AVFormatInput input(file);
    if (!input) return 0;
    // Containers with a header (MP4, Matroska) know their length at once; others, such as
    // MPEG-TS, need a look at the streams first.
    if (input->duration == AV_NOPTS_VALUE && !input.findStreamInfo()) return 0;
    if (input->duration == AV_NOPTS_VALUE || input->duration <= 0) return 0;
    return static_cast<double>(input->duration) / AV_TIME_BASE;
}

}  // namespace media
