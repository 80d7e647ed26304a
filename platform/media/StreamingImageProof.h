#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// Proves a JPEG while its bytes arrive, on a worker thread, so that the proof is almost done
// when the last byte lands. Bytes that are not a JPEG are left to the library's own proof.
class StreamingImageProof {
public:
    StreamingImageProof();
    // Abandons a proof still running; returns at once.
    ~StreamingImageProof();
    StreamingImageProof(const StreamingImageProof&) = delete;
    StreamingImageProof& operator=(const StreamingImageProof&) = delete;

    // The next bytes, in order; copied. Waits while the proof is far behind, so memory stays
    // bounded whatever the speed of the link.
    void feed(std::string_view bytes);
    // The bytes have ended and now are the file `file`: waits for the proof and returns it,
    // or none when the bytes were no JPEG or the proof could not run.
    std::optional<ProvenImage> finish(const std::filesystem::path& file);

private:
    struct State;
    std::shared_ptr<State> state;
};

}  // namespace media
