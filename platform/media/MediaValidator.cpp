#include "platform/media/MediaValidator.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/media/AVFormatInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace media {

namespace {

// JPEG decodes at an eighth of its size with the cheapest transform and still reads every
// coded block, which proves the data as well as a full decode.
constexpr int kJpegProofScale = 8;
// Packets read while looking for the first decodable frame.
constexpr int kPacketsForFirstFrame = 500;

const std::string kNotImage = "The file is not an image that can be read.";
const std::string kNotVideo = "The file holds no playable video.";

tl::unexpected<std::string> fail(std::string reason) { return tl::unexpected(std::move(reason)); }

// Empty or unreadable files are named as such, so the user sees why.
std::optional<std::string> checkReadable(const std::filesystem::path& file, std::uintmax_t& size) {
    std::error_code error;
    size = std::filesystem::file_size(file, error);
    if (error) return "The file could not be read: " + error.message() + ".";
    if (size == 0) return "The file is empty.";
    return std::nullopt;
}

// libjpeg decodes a cut-off JPEG with a mere warning, so look for the end-of-image marker.
bool endsWithJpegEndMarker(const std::filesystem::path& file) {
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly)) return false;
    const qint64 tail = std::min<qint64>(input.size(), 64);
    input.seek(input.size() - tail);
    QByteArray bytes = input.read(tail);
    while (!bytes.isEmpty() && bytes.back() == '\0') bytes.chop(1);
    return bytes.endsWith("\xFF\xD9");
}

std::string imageExtension(const QByteArray& format) {
    if (format == "jpeg") return "jpg";
    return format.toStdString();
}

std::string videoExtension(AVFormatContext* context) {
    const std::string_view names = context->iformat->name;
    if (names.find("mp4") != std::string_view::npos || names.find("mov") != std::string_view::npos) {
        const AVDictionaryEntry* brand = av_dict_get(context->metadata, "major_brand", nullptr, 0);
        return brand != nullptr && std::string_view(brand->value).starts_with("qt") ? "mov" : "mp4";
    }
    if (names.starts_with("matroska")) return "mkv";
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
        const int count = avformat_index_get_entries_count(stream);
        if (count <= 0) continue;
        const AVIndexEntry* last = avformat_index_get_entry(stream, count - 1);
        if (last != nullptr && last->pos >= 0 &&
            static_cast<std::uintmax_t>(last->pos) + static_cast<std::uintmax_t>(last->size) > fileSize)
            return false;
    }
    return true;
}

bool decodesFirstFrame(AVFormatContext* context, const AVStream* stream) {
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr) return false;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> codec(avcodec_alloc_context3(decoder),
                                                                     [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return false;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!packet || !frame) return false;

    for (int read = 0; read < kPacketsForFirstFrame; ++read) {
        if (av_read_frame(context, packet.get()) < 0) break;
        const bool ours = packet->stream_index == stream->index;
        const bool sent = ours && avcodec_send_packet(codec.get(), packet.get()) >= 0;
        av_packet_unref(packet.get());
        if (sent && avcodec_receive_frame(codec.get(), frame.get()) >= 0) return true;
    }
    // Decoders with a delay hand out their first frame only when drained.
    avcodec_send_packet(codec.get(), nullptr);
    return avcodec_receive_frame(codec.get(), frame.get()) >= 0;
}

}  // namespace

tl::expected<MediaFacts, std::string> MediaValidator::validateImage(const std::filesystem::path& file) {
    std::uintmax_t size = 0;
    if (auto problem = checkReadable(file, size)) return fail(*problem);

    QImageReader reader(QString::fromStdString(file.string()));
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) return fail(kNotImage);
    const QByteArray format = reader.format();
    const QSize fullSize = reader.size();
    if (format == "jpeg" && fullSize.isValid())
        reader.setScaledSize(QSize((fullSize.width() + kJpegProofScale - 1) / kJpegProofScale,
                                   (fullSize.height() + kJpegProofScale - 1) / kJpegProofScale));
    const QImage image = reader.read();
    if (image.isNull()) return fail(kNotImage);
    if (format == "jpeg" && !endsWithJpegEndMarker(file)) return fail("The image file is incomplete.");

    const QSize pixels = fullSize.isValid() ? fullSize : image.size();
    return MediaFacts{imageExtension(format), pixels.width(), pixels.height(), 0};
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
    if (!(duration > 0)) return fail(kNotVideo);
    if (!indexFitsInFile(input.get(), size)) return fail("The video file is incomplete.");
    if (!decodesFirstFrame(input.get(), stream)) return fail(kNotVideo);
    return MediaFacts{videoExtension(input.get()), stream->codecpar->width, stream->codecpar->height, duration};
}

}  // namespace media
