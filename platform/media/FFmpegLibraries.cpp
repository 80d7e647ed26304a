/*
 * Opens the three FFmpeg libraries at run time and fills a table of function pointers from them.
 * The table is handed out complete or not at all, so callers test one pointer instead of each
 * function. Loading happens on the first request, and its result, failure included, is kept for
 * the rest of the process.
 */
#include "platform/media/FFmpegLibraries.h"

#include <dlfcn.h>

#include <optional>
#include <string>

namespace media {

namespace {

// The major versions these headers describe: a library of another major has another ABI.
const std::string kAvutil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
const std::string kAvcodec = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
const std::string kAvformat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

// Looks up one symbol and stores it with the type of the member it fills. A null library must not
// reach dlsym, where glibc takes a null handle as RTLD_DEFAULT and searches the whole process.
template <typename Function>
bool bind(void* library, const char* name, Function& function) {
    function = library != nullptr ? reinterpret_cast<Function>(::dlsym(library, name)) : nullptr;
    return function != nullptr;
}

std::optional<FFmpegLibraries> load() {
    // Kept for the life of the process, like libraries linked at start.
    void* avutil = ::dlopen(kAvutil.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* avcodec = ::dlopen(kAvcodec.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* avformat = ::dlopen(kAvformat.c_str(), RTLD_NOW | RTLD_LOCAL);
    FFmpegLibraries f{};
// Uses one name as both symbol text and member: `av_dict_get` becomes bind(avutil, "av_dict_get",
// f.av_dict_get), so the two cannot drift apart.
#define KEEPSAKE_BIND(library, name) bind(library, #name, f.name)
    // Stops at the first function not found. A library that failed to open needs no check of its
    // own, as its first lookup fails here.
    const bool complete =
        KEEPSAKE_BIND(avutil, av_log_set_level) && KEEPSAKE_BIND(avutil, av_dict_get) &&
        KEEPSAKE_BIND(avutil, av_frame_alloc) && KEEPSAKE_BIND(avutil, av_frame_free) &&
        KEEPSAKE_BIND(avcodec, avcodec_find_decoder) && KEEPSAKE_BIND(avcodec, avcodec_alloc_context3) &&
        KEEPSAKE_BIND(avcodec, avcodec_free_context) && KEEPSAKE_BIND(avcodec, avcodec_parameters_to_context) &&
        KEEPSAKE_BIND(avcodec, avcodec_open2) && KEEPSAKE_BIND(avcodec, avcodec_send_packet) &&
        KEEPSAKE_BIND(avcodec, avcodec_receive_frame) && KEEPSAKE_BIND(avcodec, av_packet_alloc) &&
        KEEPSAKE_BIND(avcodec, av_packet_free) && KEEPSAKE_BIND(avcodec, av_packet_unref) &&
        KEEPSAKE_BIND(avformat, avformat_open_input) && KEEPSAKE_BIND(avformat, avformat_close_input) &&
        KEEPSAKE_BIND(avformat, avformat_find_stream_info) &&
        KEEPSAKE_BIND(avformat, avformat_index_get_entries_count) &&
        KEEPSAKE_BIND(avformat, avformat_index_get_entry) && KEEPSAKE_BIND(avformat, av_read_frame);
#undef KEEPSAKE_BIND
    if (!complete) return std::nullopt;
    // Called through the table, so it has to wait until the lookups have succeeded.
    f.av_log_set_level(AV_LOG_QUIET);
    return f;
}

}  // namespace

const FFmpegLibraries* FFmpegLibraries::get() {
    // Initialised once even when several threads arrive together: the others wait for the first. A
    // failed load is not tried again.
    static const std::optional<FFmpegLibraries> libraries = load();
    // Points into the static, so callers may keep the pointer and must not delete it.
    return libraries ? &*libraries : nullptr;
}

}  // namespace media
