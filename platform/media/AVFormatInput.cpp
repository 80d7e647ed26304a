/*
 * Ties an opened demuxer context to the object's lifetime; a null context means that nothing was
 * opened.
 */
#include "platform/media/AVFormatInput.h"

namespace media {

AVFormatInput::AVFormatInput(const std::filesystem::path& file) {
    if (ffmpeg == nullptr || ffmpeg->avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0)
        context = nullptr;
}

AVFormatInput::~AVFormatInput() {
    if (context != nullptr) ffmpeg->avformat_close_input(&context);
}

// Call only on an input that tests true: without FFmpeg the function table is null.
bool AVFormatInput::findStreamInfo() { return ffmpeg->avformat_find_stream_info(context, nullptr) >= 0; }

}  // namespace media
