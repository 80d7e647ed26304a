#pragma once

#include <tl/expected.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace media {

// Proves a PNG with libpng, row by row through one row buffer (every pass of an interlaced
// image), up to its end chunk, whatever its size. Damage: any error, a checksum that does not
// match in any chunk (ancillary ones too), a warning while reading the image's own chunks
// (data after the compressed image). Ancillary chunks are passed over unparsed, so what
// they hold costs no memory and cannot be doubted; libpng's doubts about a transparency
// chunk, which it then ignores as viewers do, are not damage. Nothing is printed. What
// follows the end chunk is accepted, as after a JPEG. Animation chunks are unknown to this
// libpng and passed over: an animated PNG proves as its default image.
class PngProof {
public:
    struct Image {
        int width = 0;
        int height = 0;
    };

    // The image, or why the file is not a sound PNG (an English sentence fit to show).
    static tl::expected<Image, std::string> prove(const std::filesystem::path& file);

    // True when `bytes` start with the PNG signature.
    static bool looksLikePng(std::string_view bytes);
};

}  // namespace media
