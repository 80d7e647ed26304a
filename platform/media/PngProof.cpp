#include "platform/media/PngProof.h"

#include <png.h>

#include <fstream>
#include <vector>

#include "platform/media/ImageProofFailures.h"

namespace media {

namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1A\n";
// Bit 5 of a chunk type's first letter (lower case) marks an ancillary chunk.
constexpr png_uint_32 kAncillaryBit = 0x20000000;

// What libpng's callbacks report; libpng leaves an error by a long jump back to readAll().
struct Reading {
    std::ifstream input;
    bool ranOut = false;
    bool warned = false;
};

// Given to libpng both for its messages and for its reads.
Reading& readingOf(png_structp png) { return *static_cast<Reading*>(png_get_error_ptr(png)); }

void readBytes(png_structp png, png_bytep into, std::size_t count) {
    Reading& reading = readingOf(png);
    reading.input.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    if (static_cast<std::size_t>(reading.input.gcount()) != count) {
        reading.ranOut = true;
        png_error(png, "cut short");
    }
}

[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng warns while reading a chunk it then ignores or takes as it is. Within the image's
// own chunks (IHDR, PLTE, IDAT, IEND) that is damage; in an ancillary one (a transparency
// chunk that does not fit the image) it is the writer's slip, which viewers ignore too.
void onWarning(png_structp png, png_const_charp) {
    if ((png_get_io_chunk_type(png) & kAncillaryBit) == 0) readingOf(png).warned = true;
}

struct Decoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Decoder() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// Reads the whole image into `row`, one row at a time; false when libpng gave up. Nothing
// with a destructor may be made here: libpng's long jump would skip it.
bool readAll(Decoder& decoder, std::vector<png_byte>& row) {
    png_structp png = decoder.png;
    png_infop info = decoder.info;
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
    png_read_end(png, info);
    return true;
}

}  // namespace

tl::expected<PngProof::Image, std::string> PngProof::prove(const std::filesystem::path& file) {
    Reading reading;
    reading.input.open(file, std::ios::binary);
    Decoder decoder;
    decoder.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, onError, onWarning);
    if (decoder.png != nullptr) decoder.info = png_create_info_struct(decoder.png);
    if (decoder.info == nullptr || !reading.input) return tl::unexpected(kDamagedImage);
    png_set_read_fn(decoder.png, &reading, readBytes);
    std::vector<png_byte> row;
    if (!readAll(decoder, row)) return tl::unexpected(reading.ranOut ? kIncompleteImage : kDamagedImage);
    if (reading.warned) return tl::unexpected(kDamagedImage);
    return Image{static_cast<int>(png_get_image_width(decoder.png, decoder.info)),
                 static_cast<int>(png_get_image_height(decoder.png, decoder.info))};
}

bool PngProof::looksLikePng(std::string_view bytes) { return bytes.starts_with(kSignature); }

}  // namespace media
