/*
 * Builds real photos and videos with Qt and ffmpeg, damages copies of them in exact ways, and
 * checks which ones MediaValidator accepts and under which extension. The helpers that return a
 * path write a file into the samples folder, so a damaged sample can be made from a sound one
 * inside a single table entry. One test walks that table and sends each file to the image check or
 * the video check. Standard error and Qt's messages are captured only after the samples are
 * finished, which keeps ffmpeg's own output out of the result.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <QImage>
#include <QImageWriter>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/core/FileDescriptor.h"
#include "platform/core/testing/QtMessageCapture.h"
#include "platform/media/MediaValidator.h"
#include "tests/platform/media/MediaSamples.h"

using media::MediaValidator;

namespace {

// Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
// string, not an error.
std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A photo with detail enough that its coded data is long (a flat picture codes to almost nothing).
std::filesystem::path detailedJpeg(const std::string& name, bool progressive = false) {
    QImage picture(640, 480, QImage::Format_RGB32);
    // The products run far past 255 and qRgb keeps the low eight bits of each, so neighbouring
    // pixels differ sharply. At x = 100, y = 50 the values 654, 750 and 136 become the colour
    // (142, 238, 136).
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb((x * 7) ^ y, (y * 13) ^ x, (x * y) & 0xFF));
    const auto path = samples::folder() / name;
    QImageWriter writer(QString::fromStdString(path.string()), "jpeg");
    // Both settings must come before write(), which encodes the picture with whatever is set at
    // that moment.
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(90);
    writer.write(picture);
    return path;
}

// The JPEG's entropy-coded body, from its start of scan to its end marker, set to zeros.
std::filesystem::path zeroedBody(const std::filesystem::path& jpeg, const std::string& name) {
    std::string bytes = bytesOf(jpeg);
    const auto scan = bytes.find("\xFF\xDA");
    // Skipping 64 bytes from the scan marker keeps the marker and its scan header intact, and
    // stopping two bytes early keeps the end marker. The file therefore still has the outline of a
    // whole JPEG, and only decoding the body shows the damage. The body must be longer than these
    // margins, which detailedJpeg's pictures ensure.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(scan + 64), bytes.end() - 2, '\0');
    return samples::text(name, bytes);
}

// The trailer lands behind the JPEG's end marker, so the image itself is unchanged byte for byte.
std::filesystem::path withTrailer(const std::filesystem::path& jpeg, const std::filesystem::path& trailer,
                                  const std::string& name) {
    return samples::text(name, bytesOf(jpeg) + bytesOf(trailer));
}

// `source` without its last `count` bytes.
std::filesystem::path cutAtEnd(const std::filesystem::path& source, std::size_t count, const std::string& name) {
    // `count` must not exceed the file's size: the subtraction is unsigned and would wrap to a
    // huge length.
    const std::string bytes = bytesOf(source);
    return samples::text(name, bytes.substr(0, bytes.size() - count));
}

// `source` with the middle fifth of its bytes set to zeros.
std::filesystem::path zeroedMiddle(const std::filesystem::path& source, const std::string& name) {
    std::string bytes = bytesOf(source);
    // The length stays the same, so a check of sizes alone cannot notice the damage. In a file of
    // 1000 bytes, bytes 400 to 599 become zero.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 2 / 5),
              bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 3 / 5), '\0');
    return samples::text(name, bytes);
}

// A clip with a picture and no sound, as screen recordings and silent posts come.
std::filesystem::path silentVideo(const std::string& name, const QStringList& extra = {}) {
    const auto path = samples::folder() / name;
    // `extra` is appended after the default codec, and ffmpeg uses the last codec option given for
    // a stream. That is how the HEVC case replaces libx264 by passing its own -c:v.
    QStringList arguments{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-c:v", "libx264"};
    samples::ffmpeg(arguments << extra, path);
    return path;
}

// The test picture has no duration here and would go on without end; the frame count is what stops
// ffmpeg. Twenty frames at ten a second make a two-second animation, and one frame makes a still
// GIF.
std::filesystem::path gif(const std::string& name, int frames) {
    const auto path = samples::folder() / name;
    samples::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=96x64:rate=10", "-frames:v", QString::number(frames)}, path);
    return path;
}

// The container is named with -f instead of being left to the file's extension. Options in `extra`
// follow it, so they can also reach the muxer, as -live does for the live recording.
std::filesystem::path vp9(const std::string& name, const QString& container, const QStringList& extra = {}) {
    const auto path = samples::folder() / name;
    QStringList arguments{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=3", "-f", "lavfi", "-i",
                          "sine=duration=3", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-b:v", "200k", "-c:a",
                          "libopus", "-f", container};
    samples::ffmpeg(arguments << extra, path);
    return path;
}

// A one-frame PNG of ffmpeg's test picture; `extra` picks its pixel format or its interlacing.
std::filesystem::path png(const std::string& name, const QStringList& extra = {},
                          const QString& source = "testsrc=size=96x64") {
    const auto path = samples::folder() / name;
    // Both this source and the plain colour used for the large picture are endless, so the limit
    // of one frame is needed for ffmpeg to finish.
    QStringList arguments{"-f", "lavfi", "-i", source, "-frames:v", "1"};
    samples::ffmpeg(arguments << extra, path);
    return path;
}

// A whole chunk: its length, type, data and checksum.
std::string pngChunk(const std::string& type, const std::string& data) {
    std::string chunk;
    // PNG numbers are big-endian, and the length counts the data alone. Two bytes of data give 00
    // 00 00 02, in a chunk of 14 bytes in total.
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((data.size() >> shift) & 0xFF);
    chunk += type + data;
    // The checksum covers the type and the data but not the length, hence the step over the first
    // four bytes. With two bytes of data it runs over six. The inner call with a null buffer gives
    // zlib's starting value.
    const uLong crc = ::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.data() + 4),
                              static_cast<uInt>(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((crc >> shift) & 0xFF);
    return chunk;
}

// `source` with `chunk` right after its header chunk (signature and IHDR take 33 bytes).
std::filesystem::path withChunk(const std::filesystem::path& source, const std::string& chunk, const std::string& name) {
    // The 33 bytes are the 8-byte signature and the 25-byte header chunk: 4 for the length, 4 for
    // the type, 13 of data and 4 for the checksum. A different position would split a chunk.
    std::string bytes = bytesOf(source);
    return samples::text(name, bytes.insert(33, chunk));
}

// `source` with `extra` bytes after the compressed image inside its one IDAT chunk, its
// checksum made anew.
std::filesystem::path withBytesAfterImageData(const std::filesystem::path& source, const std::string& extra,
                                             const std::string& name) {
    const std::string bytes = bytesOf(source);
    const std::size_t type = bytes.find("IDAT");
    std::size_t length = 0;
    // The four bytes before the type hold the data's length, highest byte first: 00 00 01 2C gives
    // 300. The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended into
    // the upper bits.
    for (std::size_t i = type - 4; i < type; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[i]);
    const std::string chunk = pngChunk("IDAT", bytes.substr(type + 4, length) + extra);
    // The old chunk is replaced whole. The tail starts 8 + length bytes after the type's position,
    // past the type, the data and the old checksum. Since the new checksum is valid, the only
    // thing wrong is the surplus after the compressed stream.
    return samples::text(name, bytes.substr(0, type - 4) + chunk + bytes.substr(type + 8 + length));
}

// `source` with the byte `offset` bytes into the data of its first `type` chunk flipped, so
// that the chunk's checksum no longer matches.
std::filesystem::path flippedInChunk(const std::filesystem::path& source, const std::string& type, std::size_t offset,
                                     const std::string& name) {
    std::string bytes = bytesOf(source);
    // The 4 steps over the type's own letters, so offset 0 is the first data byte. The chunk must
    // be present in `source`. In the text chunk, offset 9 is the space in "a photo", which becomes
    // a zero byte.
    bytes[bytes.find(type) + 4 + offset] ^= 0x20;
    return samples::text(name, bytes);
}

// Everything written to the process's standard error while it exists, libraries' own
// fprintf included.
class StderrCapture {
public:
    // The descriptor itself is redirected, so output that bypasses C++ streams is caught too.
    // `saved` keeps the original target for restore().
    StderrCapture() : saved(::dup(STDERR_FILENO)), file(std::tmpfile()) {
        // Text buffered before the capture is pushed to the old target first; otherwise it would
        // turn up in the file.
        std::fflush(stderr);
        ::dup2(::fileno(file), STDERR_FILENO);
    }
    // Standard error must point back to its old target before the file closes. After text() the
    // restore has already happened and does nothing here.
    ~StderrCapture() {
        restore();
        std::fclose(file);
    }
    // A copy would close the same FILE a second time.
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture and gives what it caught.
    std::string text() {
        // Restoring first also flushes stderr into the file, so the last buffered text is
        // included. The rewind is needed because writing left the shared file position at the end.
        restore();
        std::string caught;
        std::rewind(file);
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) caught += static_cast<char>(c);
        return caught;
    }

private:
    void restore() {
        // An empty `saved` means the capture has ended, which lets text() and the destructor both
        // call this.
        if (!saved) return;
        std::fflush(stderr);
        ::dup2(saved.get(), STDERR_FILENO);
        saved.reset();
    }

    core::FileDescriptor saved;
    std::FILE* file;
};

}  // namespace

// Acceptance and refusal share one table because a validator that refused all files, or accepted
// all, would pass half of it.
TEST(MediaValidator, TakesEveryRealPhotoAndVideoAndRefusesEveryDamagedOne) {
    const auto jpeg = detailedJpeg("photo.jpeg");
    const auto clip = samples::video("clip.mp4", 1);
    const auto animated = gif("animated.gif", 20);
    // The cut and zeroed GIFs are made once and judged twice, as an image and as a video, since
    // the two checks are separate calls.
    const auto cutGif = samples::truncated(animated, "cut.gif", 0.7);
    const auto zeroedGif = zeroedMiddle(animated, "zeroed.gif");
    const auto apng = samples::folder() / "animated.apng";
    samples::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=96x64:rate=10", "-frames:v", "20", "-plays", "0"}, apng);
    const auto mkv = vp9("clip.mkv", "matroska");
    const auto webm = vp9("clip.webm", "webm");
    const auto avi = samples::video("clip.avi", 2, {"-c:v", "mpeg4", "-c:a", "libmp3lame"});
    const auto plainPng = png("plain.png");
    // samples::video returns an empty path when ffmpeg fails, so a missing encoder stops the test
    // here rather than confusing the cases derived from this clip.
    ASSERT_FALSE(clip.empty());
    struct Case {
        const char* what;
        std::filesystem::path file;
        bool video;
        std::string extension;  // empty: refused
    };
    // The expected extension follows the content and the kind asked for, not the file's name:
    // photo.jpeg gives "jpg", and the same animated PNG gives "png" as an image but "apng" as a
    // video. A GIF needs more than one frame to count as a video. Cutting 12 bytes from the PNG
    // removes exactly its end chunk, which has no data.
    const Case cases[] = {
        {"a plain JPEG", jpeg, false, "jpg"},
        {"a progressive JPEG", detailedJpeg("progressive.jpeg", true), false, "jpg"},
        {"a motion photo (a video after the image)", withTrailer(jpeg, clip, "motion.jpeg"), false, "jpg"},
        {"a vendor trailer", samples::text("trailer.jpeg", bytesOf(jpeg) + "VENDOR\x01\x02trailer"), false, "jpg"},
        {"a JPEG with a zeroed body", zeroedBody(jpeg, "zeroed.jpeg"), false, ""},
        {"a JPEG cut in half", samples::truncated(jpeg, "half.jpeg", 0.5), false, ""},
        {"a JPEG without its end marker", samples::truncated(jpeg, "no-end.jpeg", 0.999), false, ""},
        {"a JPEG with junk after its start",
         samples::text("junk-start.jpeg", "\xFF\xD8" + std::string(100, '\0') + bytesOf(jpeg).substr(2)), false, ""},
        // Fill bytes before a marker are legal, but the decoder holds them all until the marker
        // comes: more than a photo ever has is refused rather than held.
        {"a JPEG padded with 16 MiB of fill bytes",
         samples::text("padded.jpeg", "\xFF\xD8" + std::string(16 << 20, '\xFF') + bytesOf(jpeg).substr(2)), false, ""},
        // Above Qt's allocation limit for a whole image; one colour keeps the file small.
        {"a 12000x9000 PNG", png("large.png", {}, "color=c=0x3070c0:size=12000x9000"), false, "png"},
        {"a plain PNG", plainPng, false, "png"},
        {"an interlaced PNG", png("interlaced.png", {"-flags", "+ildct"}), false, "png"},
        {"a 16-bit PNG", png("deep.png", {"-pix_fmt", "rgba64be"}), false, "png"},
        {"a palette PNG", png("palette.png", {"-pix_fmt", "pal8"}), false, "png"},
        {"a grey and alpha PNG", png("grey-alpha.png", {"-pix_fmt", "ya8"}), false, "png"},
        {"an interlaced 16-bit grey PNG", png("interlaced-grey.png", {"-pix_fmt", "gray16be", "-flags", "+ildct"}),
         false, "png"},
        // libpng ignores a transparency chunk that does not fit the image, as every viewer does.
        {"a PNG with a transparency chunk that does not fit it",
         withChunk(plainPng, pngChunk("tRNS", "\x01\x02"), "odd-trns.png"), false, "png"},
        {"an animated PNG as an image", apng, false, "png"},
        {"a PNG cut short", samples::truncated(plainPng, "cut.png", 0.7), false, ""},
        {"a PNG without its end chunk", cutAtEnd(plainPng, 12, "no-end.png"), false, ""},
        {"a PNG with a flipped byte in its image data", flippedInChunk(plainPng, "IDAT", 40, "flipped-idat.png"), false,
         ""},
        {"a PNG with bytes after its compressed image",
         withBytesAfterImageData(plainPng, std::string(4, '\0'), "extra-data.png"), false, ""},
        {"a PNG with a flipped byte in an ancillary chunk", flippedInChunk(plainPng, "pHYs", 2, "flipped-phys.png"),
         false, ""},
        {"a PNG with a flipped byte in a text chunk",
         flippedInChunk(withChunk(plainPng, pngChunk("tEXt", std::string("Comment\0a photo", 15)), "text.png"), "tEXt",
                        9, "flipped-text.png"),
         false, ""},
        {"an animated PNG cut short, as an image", samples::truncated(apng, "cut-image.apng", 0.9), false, ""},
        {"an animated GIF", animated, false, "gif"},
        {"a WebP", samples::image("photo.webp", "webp"), false, "webp"},
        {"an animated GIF cut short", cutGif, false, ""},
        {"an animated GIF with a zeroed middle", zeroedGif, false, ""},
        {"an H.264 MP4", clip, true, "mp4"},
        {"an H.264 MP4 without sound", silentVideo("silent.mp4"), true, "mp4"},
        {"an HEVC MP4 without sound",
         silentVideo("hevc.mp4", {"-c:v", "libx265", "-x265-params", "log-level=error", "-tag:v", "hvc1"}), true, "mp4"},
        {"a fragmented MP4", silentVideo("fragmented.mp4", {"-movflags", "frag_keyframe+empty_moov"}), true, "mp4"},
        {"an MP4 with a vendor's trailer", samples::text("trailer.mp4", bytesOf(clip) + "\x7F\xFF\xFF\xF0VNDRtrailer"),
         true, "mp4"},
        {"an MP4 whose index at the end lost its last bytes", cutAtEnd(clip, 50, "no-tail.mp4"), true, ""},
        {"an MP4 whose index at the end lost its sound track", cutAtEnd(clip, 200, "no-sound-index.mp4"), true, ""},
        {"a Matroska video", mkv, true, "mkv"},
        {"a WebM video", webm, true, "webm"},
        // As a browser records it: no duration, no index, sizes left open.
        {"a WebM video recorded live", vp9("live.webm", "webm", {"-live", "1"}), true, "webm"},
        {"a Matroska video cut short", samples::truncated(mkv, "cut.mkv", 0.7), true, ""},
        {"a WebM video cut short", samples::truncated(webm, "cut.webm", 0.7), true, ""},
        {"an AVI video", avi, true, "avi"},
        {"an AVI video cut in its last frames", samples::truncated(avi, "last-frames.avi", 0.95), true, ""},
        {"a Matroska video cut in its last frames", samples::truncated(mkv, "last-frames.mkv", 0.99), true, ""},
        {"a single-frame GIF as a video", gif("still.gif", 1), true, ""},
        {"an animated GIF as a video", animated, true, "gif"},
        {"an animated GIF cut short, as a video", cutGif, true, ""},
        {"an animated GIF with a zeroed middle, as a video", zeroedGif, true, ""},
        {"an animated PNG as a video", apng, true, "apng"},
        {"an animated PNG cut short, as a video", samples::truncated(apng, "cut.apng", 0.9), true, ""},
        {"an animated PNG with a zeroed middle, as a video", zeroedMiddle(apng, "zeroed.apng"), true, ""},
    };
    // What a decoder finds wrong is the proof's answer, not a line on the console.
    core::testing::QtMessageCapture qtMessages;
    // By now the table is built and its ffmpeg runs are over; they would have inherited the
    // redirected standard error.
    StderrCapture printed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a sample that was never written would be refused as well, and a case that
        // expects refusal would pass for the wrong reason.
        ASSERT_TRUE(std::filesystem::exists(c.file));
        const auto facts = c.video ? MediaValidator::validateVideo(c.file) : MediaValidator::validateImage(c.file);
        if (c.extension.empty()) {
            EXPECT_FALSE(facts) << facts->extension;
        } else {
            EXPECT_TRUE(facts) << facts.error();
            // value_or supplies default facts when the file was refused, so the failure is
            // reported and the loop goes on to the next case.
            EXPECT_EQ(facts.value_or(media::MediaFacts{}).extension, c.extension);
            EXPECT_GT(facts.value_or(media::MediaFacts{}).pixelWidth, 0);
        }
    }
    // text() ends the capture, so standard error works normally again before the remaining check.
    EXPECT_EQ(printed.text(), "");
    EXPECT_EQ(qtMessages.messages(), std::vector<std::string>{});
}
