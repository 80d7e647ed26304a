#pragma once

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Paths.h"

// Small real media files for the tests, made with Qt and the ffmpeg program.
namespace samples {

inline std::filesystem::path folder() {
    auto path = core::Paths::home() / "samples";
    std::filesystem::create_directories(path);
    return path;
}

// Runs ffmpeg quietly with `arguments` and `output` last; true when it succeeded.
inline bool ffmpeg(const QStringList& arguments, const std::filesystem::path& output) {
    QStringList line{"-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    line << arguments << QString::fromStdString(output.string());
    return QProcess::execute("ffmpeg", line) == 0;
}

// A clip of `seconds` with a test picture and a tone.
inline std::filesystem::path video(const std::string& name, double seconds = 1, const QStringList& extra = {}) {
    const auto path = folder() / name;
    const QString length = QString::number(seconds);
    QStringList arguments{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=" + length,
                          "-f", "lavfi", "-i", "sine=duration=" + length, "-c:v", "libx264", "-pix_fmt", "yuv420p",
                          "-c:a", "aac"};
    arguments << extra;
    return ffmpeg(arguments, path) ? path : std::filesystem::path();
}

inline std::filesystem::path image(const std::string& name, const char* format, int width = 320, int height = 200) {
    const auto path = folder() / name;
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    picture.save(QString::fromStdString(path.string()), format);
    return path;
}

inline std::filesystem::path text(const std::string& name, const std::string& contents) {
    const auto path = folder() / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

// The first `keep` bytes of `source`, as a new file.
inline std::filesystem::path truncated(const std::filesystem::path& source, const std::string& name, double keep) {
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text(name, bytes.substr(0, static_cast<std::size_t>(static_cast<double>(bytes.size()) * keep)));
}

}  // namespace samples
