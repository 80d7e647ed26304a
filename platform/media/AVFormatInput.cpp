#include "platform/media/AVFormatInput.h"

#include <mutex>

namespace media {

AVFormatInput::AVFormatInput(const std::filesystem::path& file) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    if (avformat_open_input(&context, file.c_str(), nullptr, nullptr) < 0) context = nullptr;
}

AVFormatInput::~AVFormatInput() {
    if (context != nullptr) avformat_close_input(&context);
}

bool AVFormatInput::findStreamInfo() { return avformat_find_stream_info(context, nullptr) >= 0; }

}  // namespace media
