#include "platform/media/MediaValidator.h"

#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/media/AVFormatInput.h"
#include "platform/media/ContainerCheck.h"
#include "platform/media/ImageProofFailures.h"
#include "platform/media/JpegProof.h"
#include "platform/media/PngProof.h"

namespace media {

namespace {

// Packets read while looking for the first decodable frame.
constexpr int kPacketsForFirstFrame = 500;
// How far short of its declared duration a video may end: a couple of frames, at least this.
constexpr double kFramesOfSlack = 2;
constexpr double kDurationSlack = 0.1;

const std::string kNotImage = "The file is not an image that can be read.";
const std::string kNotVideo = "The file holds no playable video.";
const std::string kIncompleteVideo = "The video file is incomplete.";

tl::unexpected<std::string> fail(std::string reason) { return tl::unexpected(std::move(reason)); }

// FFmpeg, for what runs only once a video's input has opened (which loaded it).
const FFmpegLibraries& ffmpeg() { return *FFmpegLibraries::get(); }

// Empty or unreadable files are named as such, so the user sees why.
std::optional<std::string> checkReadable(const std::filesystem::path& file, std::uintmax_t& size) {
    std::error_code error;
    size = std::filesystem::file_size(file, error);
    if (error) return "The file could not be read: " + error.message() + ".";
    if (size == 0) return "The file is empty.";
    return std::nullopt;
}

std::string imageExtension(const QByteArray& format) {
    if (format == "jpeg") return "jpg";
    return format.toStdString();
}

// WebM is Matroska with its own document type in the EBML header.
bool isWebm(const std::filesystem::path& file) {
    char header[64] = {};
    std::ifstream(file, std::ios::binary).read(header, sizeof header);
    const std::string_view bytes(header, sizeof header);
    const auto at = bytes.find("\x42\x82");
    if (at == std::string_view::npos || at + 2 >= bytes.size()) return false;
    // The element's size is a variable-length number: its first set bit gives its length.
    const auto first = static_cast<unsigned char>(bytes[at + 2]);
    int length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1)))) ++length;
    if (length > 8) return false;
    std::uint64_t size = first & (0xFF >> length);
    for (int i = 1; i < length && at + 2 + i < bytes.size(); ++i)
        size = (size << 8) | static_cast<unsigned char>(bytes[at + 2 + i]);
    return bytes.substr(at + 2 + length, size) == "webm";
}

std::string videoExtension(AVFormatContext* context, const std::filesystem::path& file) {
    const std::string_view names = context->iformat->name;
    if (names.find("mp4") != std::string_view::npos || names.find("mov") != std::string_view::npos) {
        const AVDictionaryEntry* brand = ffmpeg().av_dict_get(context->metadata, "major_brand", nullptr, 0);
        return brand != nullptr && std::string_view(brand->value).starts_with("qt") ? "mov" : "mp4";
    }
    if (names.starts_with("matroska")) return isWebm(file) ? "webm" : "mkv";
    if (names == "mpegts") return "ts";
    if (names == "mpeg") return "mpg";
    if (names == "ogg") return "ogv";
    return std::string(names.substr(0, names.find(',')));
}

// Single images open as a one-frame video through these demuxers.
bool isImageDemuxer(std::string_view name) { return name == "image2" || name.ends_with("_pipe"); }

const AVStream* firstMotionVideoStream(AVFormatContext* context) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

// A file cut short keeps its index (a front-loaded MP4 header) but loses the samples it names.
bool indexFitsInFile(AVFormatContext* context, std::uintmax_t fileSize) {
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const int count = ffmpeg().avformat_index_get_entries_count(stream);
        if (count <= 0) continue;
        const AVIndexEntry* last = ffmpeg().avformat_index_get_entry(stream, count - 1);
        if (last != nullptr && last->pos >= 0 &&
            static_cast<std::uintmax_t>(last->pos) + static_cast<std::uintmax_t>(last->size) > fileSize)
            return false;
    }
    return true;
}

// What reading every packet of a video found; only the first frame is decoded.
struct PacketScan {
    bool firstFrameDecoded = false;
    int videoPackets = 0;
    double end = 0;  // seconds, where the last packet of any stream ends
};

void count(AVFormatContext* context, const AVStream* video, const AVPacket& packet, PacketScan& scan) {
    const AVStream* of = context->streams[packet.stream_index];
    const std::int64_t time = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (time != AV_NOPTS_VALUE)
        scan.end = std::max(scan.end, static_cast<double>(time + std::max<std::int64_t>(packet.duration, 0)) *
                                          av_q2d(of->time_base));
    if (packet.stream_index == video->index) ++scan.videoPackets;
}

// Reads on from where the demuxer stands to the end of the file, decoding nothing.
void readToTheEnd(AVFormatContext* context, const AVStream* video, PacketScan& scan) {
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(ffmpeg().av_packet_alloc(),
                                                          [](AVPacket* p) { ffmpeg().av_packet_free(&p); });
    if (!packet) return;
    while (ffmpeg().av_read_frame(context, packet.get()) >= 0) {
        count(context, video, *packet, scan);
        ffmpeg().av_packet_unref(packet.get());
    }
}

// With `toTheEnd` false, stops once the first frame has decoded.
PacketScan scanPackets(AVFormatContext* context, const AVStream* stream, bool toTheEnd) {
    PacketScan scan;
    const AVCodec* decoder = ffmpeg().avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr) return scan;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codec(
        ffmpeg().avcodec_alloc_context3(decoder), [](AVCodecContext* c) { ffmpeg().avcodec_free_context(&c); });
    if (!codec || ffmpeg().avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        ffmpeg().avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return scan;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(ffmpeg().av_packet_alloc(),
                                                          [](AVPacket* p) { ffmpeg().av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(ffmpeg().av_frame_alloc(),
                                                       [](AVFrame* f) { ffmpeg().av_frame_free(&f); });
    if (!packet || !frame) return scan;

    while ((toTheEnd || !scan.firstFrameDecoded) && ffmpeg().av_read_frame(context, packet.get()) >= 0) {
        count(context, stream, *packet, scan);
        if (packet->stream_index == stream->index && !scan.firstFrameDecoded &&
            scan.videoPackets <= kPacketsForFirstFrame && ffmpeg().avcodec_send_packet(codec.get(), packet.get()) >= 0)
            scan.firstFrameDecoded = ffmpeg().avcodec_receive_frame(codec.get(), frame.get()) >= 0;
        ffmpeg().av_packet_unref(packet.get());
    }
    if (!scan.firstFrameDecoded) {
        // Decoders with a delay hand out their first frame only when drained.
        ffmpeg().avcodec_send_packet(codec.get(), nullptr);
        scan.firstFrameDecoded = ffmpeg().avcodec_receive_frame(codec.get(), frame.get()) >= 0;
    }
    return scan;
}

// An MP4 or QuickTime index names every sample with its time, and indexFitsInFile has
// proven that they all lie in the file: the scan's figures come from it, without reading a
// gigabyte of packets.
bool indexNamesEverySample(AVFormatContext* context) {
    return std::string_view(context->iformat->name).find("mov") != std::string_view::npos;
}

// The index holds decoding times without durations: a stream ends one mean sample after its
// last one, counted from where its presentation starts (B-frames decode ahead of it).
PacketScan figuresFromIndex(AVFormatContext* context, const AVStream* video) {
    PacketScan scan;
    scan.videoPackets = ffmpeg().avformat_index_get_entries_count(const_cast<AVStream*>(video));
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const int count = ffmpeg().avformat_index_get_entries_count(stream);
        if (count <= 0) continue;
        const AVIndexEntry* first = ffmpeg().avformat_index_get_entry(stream, 0);
        const AVIndexEntry* last = ffmpeg().avformat_index_get_entry(stream, count - 1);
        if (first->timestamp == AV_NOPTS_VALUE || last->timestamp == AV_NOPTS_VALUE) continue;
        const double span = static_cast<double>(last->timestamp - first->timestamp);
        const double sample = count > 1 ? span / (count - 1) : 0;
        const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : first->timestamp;
        scan.end = std::max(scan.end, (static_cast<double>(start) + span + sample) * av_q2d(stream->time_base));
    }
    return scan;
}

// A file cut short may still declare its whole duration (a Matroska header): its packets
// must reach that duration, give or take a couple of frames.
double startSeconds(AVFormatContext* context) {
    return context->start_time != AV_NOPTS_VALUE ? static_cast<double>(context->start_time) / AV_TIME_BASE : 0;
}

bool reachesDeclaredDuration(AVFormatContext* context, const AVStream* stream, const PacketScan& scan,
                             double duration) {
    const double start = startSeconds(context);
    const double rate = av_q2d(stream->avg_frame_rate);
    const double slack = std::max(kDurationSlack, rate > 0 ? kFramesOfSlack / rate : 0);
    return scan.end - start >= duration - slack;
}

// Blocks in which a file is read for its proof.
constexpr std::size_t kReadBlock = 1 << 20;

tl::expected<MediaFacts, std::string> proveJpeg(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    if (!input) return fail(kNotImage);
    JpegProof proof;
    std::string block(kReadBlock, '\0');
    while (input) {
        input.read(block.data(), static_cast<std::streamsize>(block.size()));
        if (input.gcount() > 0) proof.feed(std::string_view(block.data(), static_cast<std::size_t>(input.gcount())));
    }
    const auto image = proof.finish();
    if (!image) return fail(proof.failure());
    return MediaFacts{"jpg", image->width, image->height, 0};
}

tl::expected<MediaFacts, std::string> provePng(const std::filesystem::path& file) {
    const auto image = PngProof::prove(file);
    if (!image) return fail(image.error());
    return MediaFacts{"png", image->width, image->height, 0};
}

// Every frame of an animated image must read, not only the first.
tl::expected<MediaFacts, std::string> proveWithQt(const std::filesystem::path& file) {
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return fail(kNotImage);
    const QByteArray format = reader.format();
    const QSize fullSize = reader.size();
    const int declared = reader.imageCount();
    QSize firstSize;
    int frames = 0;
    do {
        const QImage frame = reader.read();
        if (frame.isNull()) return fail(frames == 0 ? kNotImage : kIncompleteImage);
        if (frames++ == 0) firstSize = frame.size();
    } while (reader.supportsAnimation() && reader.canRead());
    if (declared > 0 && frames < declared) return fail(kIncompleteImage);
    // Qt reads a GIF cut or garbled inside a frame as if that frame were its last one.
    if (format == "gif" && !ContainerCheck::gifIsWhole(file)) return fail(kIncompleteImage);
    const QSize pixels = fullSize.isValid() ? fullSize : firstSize;
    return MediaFacts{imageExtension(format), pixels.width(), pixels.height(), 0};
}

}  // namespace

tl::expected<MediaFacts, std::string> MediaValidator::validateImage(const std::filesystem::path& file) {
    std::uintmax_t size = 0;
    if (auto problem = checkReadable(file, size)) return fail(*problem);
    char start[8] = {};
    std::ifstream(file, std::ios::binary).read(start, sizeof start);
    const std::string_view signature(start, sizeof start);
    if (JpegProof::looksLikeJpeg(signature)) return proveJpeg(file);
    if (PngProof::looksLikePng(signature)) return provePng(file);
    return proveWithQt(file);
}

tl::expected<MediaFacts, std::string> MediaValidator::validateVideo(const std::filesystem::path& file) {
    std::uintmax_t size = 0;
    if (auto problem = checkReadable(file, size)) return fail(*problem);

    AVFormatInput input(file);
    if (!input || isImageDemuxer(input->iformat->name) || !input.findStreamInfo()) return fail(kNotVideo);
    const AVStream* stream = firstMotionVideoStream(input.get());
    if (stream == nullptr) return fail(kNotVideo);
    double duration = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0;
    if (duration <= 0 && stream->duration > 0) duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    // A recording written as it was made (a browser's WebM) declares no duration: its packets tell.
    const bool declared = duration > 0;
    if (!indexFitsInFile(input.get(), size)) return fail(kIncompleteVideo);
    // A container cut inside its index or its last cluster may still demux without a complaint.
    if (ContainerCheck::isCutShort(file, input->iformat->name)) return fail(kIncompleteVideo);
    const bool indexed = declared && indexNamesEverySample(input.get());
    PacketScan scan = scanPackets(input.get(), stream, !indexed);
    if (indexed) {
        PacketScan fromIndex = figuresFromIndex(input.get(), stream);
        // A fragmented MP4 indexes its fragments only as they are read: read them all.
        if (!reachesDeclaredDuration(input.get(), stream, fromIndex, duration)) {
            fromIndex = PacketScan{};
            readToTheEnd(input.get(), stream, fromIndex);
            fromIndex.videoPackets += scan.videoPackets;
            fromIndex.end = std::max(fromIndex.end, scan.end);
        }
        fromIndex.firstFrameDecoded = scan.firstFrameDecoded;
        scan = fromIndex;
    }
    if (!scan.firstFrameDecoded || scan.videoPackets < 2) return fail(kNotVideo);
    if (!declared) duration = scan.end - startSeconds(input.get());
    if (!(duration > 0)) return fail(kNotVideo);
    if (declared && !reachesDeclaredDuration(input.get(), stream, scan, duration)) return fail(kIncompleteVideo);
    return MediaFacts{videoExtension(input.get(), file), stream->codecpar->width, stream->codecpar->height, duration};
}

}  // namespace media
