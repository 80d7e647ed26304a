#pragma once

#include <filesystem>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// An opened libavformat input, closed on destruction. libav's own logging is silenced:
// failures are reported by our callers in their own words.
class AVFormatInput {
public:
    explicit AVFormatInput(const std::filesystem::path& file);
    ~AVFormatInput();
    AVFormatInput(const AVFormatInput&) = delete;
    AVFormatInput& operator=(const AVFormatInput&) = delete;

    explicit operator bool() const { return context != nullptr; }
    AVFormatContext* operator->() const { return context; }
    AVFormatContext* get() const { return context; }
    // Reads the first packets to learn about the streams; false when that fails.
    bool findStreamInfo();

private:
    AVFormatContext* context = nullptr;
};

}  // namespace media
