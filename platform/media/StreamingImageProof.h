#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/media/JpegProof.h"
#include "platform/media/MediaValidator.h"

namespace media {

// The outcome of a proof made while a file's bytes arrived, bound to the file they ended
// up in: the library takes it only for that very file, unchanged.
struct ProvenImage {
    tl::expected<MediaFacts, std::string> facts;
    std::filesystem::path file;
    // What the file was when the proof ended.
    std::uintmax_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNanoseconds = 0;

    // True when `path` is still the file that was proven.
    bool matches(const std::filesystem::path& path) const;
};

// Proves a JPEG while its bytes arrive, on the thread that receives them, so that the proof
// ends with the last byte. On a fast link decoding a block costs about as much as its
// transfer; a proof thread of its own lost that race more often, its cores taken by the
// threads that receive. Bytes that are not a JPEG are left to the library's own proof. Fed on
// one thread; finish() may run on another once the last bytes are in.
class StreamingImageProof {
public:
    // The next bytes, in order: decoded at once, as far as they go.
    void feed(std::string_view bytes);
    // The bytes have ended and now are the file `file`: the outcome bound to that file, or
    // none when the bytes were no JPEG or the file is not what was fed.
    std::optional<ProvenImage> finish(const std::filesystem::path& file);

private:
    JpegProof proof;
    std::uintmax_t fed = 0;
    bool started = false;
    bool notJpeg = false;
};

}  // namespace media
