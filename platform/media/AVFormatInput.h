#pragma once

#include <filesystem>

#include "platform/media/FFmpegLibraries.h"

namespace media {

// An opened libavformat input, closed on destruction; it fails to open when FFmpeg cannot
// be loaded.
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
    const FFmpegLibraries* ffmpeg = FFmpegLibraries::get();
    AVFormatContext* context = nullptr;
};

}  // namespace media
