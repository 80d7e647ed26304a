#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace media {

// Proves a JPEG with libjpeg as its bytes come, in any pieces: every coded block is
// entropy-decoded (at an eighth of the size, which costs no more), and any warning of the
// decoder (corrupt data, extraneous bytes, a premature end) counts as damage. What follows
// the end of a complete image (a motion photo's video, a vendor's trailer) is accepted.
class JpegProof {
public:
    struct Image {
        int width = 0;
        int height = 0;
    };

    JpegProof();
    ~JpegProof();
    JpegProof(const JpegProof&) = delete;
    JpegProof& operator=(const JpegProof&) = delete;

    // Decodes as far as the bytes so far allow; cheap to call with any piece.
    void feed(std::string_view bytes);
    // No more bytes: the image, or why it is not a sound JPEG.
    std::optional<Image> finish();
    // Why finish() refused; empty before.
    const std::string& failure() const;

    // True when `bytes` start like a JPEG (its start-of-image marker).
    static bool looksLikeJpeg(std::string_view bytes);

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace media
