#include "platform/media/ContainerCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>

#include <zlib.h>

namespace media {

namespace {

std::uint64_t bigEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Boxes that files carry at their top level; what follows the last of them (a vendor's
// trailer) is not read as a box.
bool isTopLevelBox(std::string_view type) {
    static constexpr std::array<std::string_view, 15> kTypes = {"ftyp", "moov", "mdat", "moof", "mfra",
                                                                "free", "skip", "wide", "uuid", "meta",
                                                                "sidx", "styp", "pdin", "prft", "emsg"};
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

// Top-level boxes follow one another to the end of the file; one of size 0 runs to the end.
std::optional<std::uint64_t> boxesSize(std::ifstream& input, std::uint64_t fileSize) {
    std::uint64_t at = 0;
    while (at + 8 <= fileSize) {
        std::array<unsigned char, 16> header{};
        input.seekg(static_cast<std::streamoff>(at));
        if (!input.read(reinterpret_cast<char*>(header.data()), 8)) return std::nullopt;
        if (!isTopLevelBox(std::string_view(reinterpret_cast<const char*>(header.data() + 4), 4))) return at;
        std::uint64_t size = bigEndian(header.data(), 4);
        if (size == 0) return fileSize;
        if (size == 1) {
            if (!input.read(reinterpret_cast<char*>(header.data() + 8), 8)) return at + 16;
            size = bigEndian(header.data() + 8, 8);
        }
        if (size < 8) return std::nullopt;  // not a box: leave the verdict to the demuxer
        at += size;
    }
    return at;
}

std::uint64_t littleEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// RIFF chunks, each padded to an even size: the AVI itself, then the extensions of a large one.
std::optional<std::uint64_t> riffSize(std::ifstream& input, std::uint64_t fileSize) {
    std::uint64_t at = 0;
    while (at + 8 <= fileSize) {
        std::array<unsigned char, 8> header{};
        input.seekg(static_cast<std::streamoff>(at));
        if (!input.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
        if (std::string_view(reinterpret_cast<const char*>(header.data()), 4) != "RIFF") return at;
        const std::uint64_t size = littleEndian(header.data() + 4, 4);
        at += 8 + size + (size & 1);
    }
    return at;
}

// An EBML variable-length number: its first set bit gives its length. All value bits set
// means "unknown".
struct VarInt {
    std::uint64_t value = 0;
    bool unknown = false;
};

std::optional<VarInt> readVarInt(std::ifstream& input, bool keepMarker) {
    const int first = input.get();
    if (first == EOF || first == 0) return std::nullopt;
    int length = 1;
    while (!(first & (0x80 >> (length - 1)))) ++length;
    std::uint64_t value = keepMarker ? static_cast<std::uint64_t>(first) : static_cast<std::uint64_t>(first & (0xFF >> length));
    bool allOnes = (first & (0xFF >> length)) == (0xFF >> length);
    for (int i = 1; i < length; ++i) {
        const int next = input.get();
        if (next == EOF) return std::nullopt;
        value = (value << 8) | static_cast<std::uint64_t>(next);
        allOnes = allOnes && next == 0xFF;
    }
    return VarInt{value, !keepMarker && allOnes};
}

constexpr std::uint64_t kEbmlHeader = 0x1A45DFA3;
constexpr std::uint64_t kSegment = 0x18538067;

// The EBML header, then the segment, which a live stream leaves without a size.
std::optional<std::uint64_t> segmentEnd(std::ifstream& input) {
    const auto header = readVarInt(input, true);
    const auto headerSize = readVarInt(input, false);
    if (!header || header->value != kEbmlHeader || !headerSize || headerSize->unknown) return std::nullopt;
    input.seekg(static_cast<std::streamoff>(headerSize->value), std::ios::cur);
    const auto segment = readVarInt(input, true);
    const auto segmentSize = readVarInt(input, false);
    if (!segment || segment->value != kSegment || !segmentSize || segmentSize->unknown) return std::nullopt;
    return static_cast<std::uint64_t>(input.tellg()) + segmentSize->value;
}

// Sub-blocks of data, each led by its length, up to the empty one. They are passed over
// through the stream's buffer: a seek for each would read the file some thirty times over.
bool skipSubBlocks(std::ifstream& input) {
    for (int length = input.get(); length != 0; length = input.get()) {
        if (length == EOF) return false;
        input.ignore(length);
    }
    return true;
}

// PNG chunks: length, type, data and a checksum of type and data, up to the end chunk.
bool pngIsWhole(const std::filesystem::path& file) {
    std::error_code error;
    const std::uint64_t fileSize = std::filesystem::file_size(file, error);
    std::ifstream input(file, std::ios::binary);
    char signature[8] = {};
    if (error || !input.read(signature, sizeof signature) || std::string_view(signature, 8) != "\x89PNG\r\n\x1A\n")
        return false;
    std::uint64_t at = sizeof signature;
    std::array<char, 64 * 1024> block{};
    while (true) {
        std::array<unsigned char, 8> header{};
        if (!input.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
        std::uint64_t left = bigEndian(header.data(), 4);
        at += header.size() + left + 4;
        if (at > fileSize) return false;
        uLong crc = ::crc32(0, header.data() + 4, 4);
        while (left > 0) {
            const auto count = static_cast<std::streamsize>(std::min<std::uint64_t>(left, block.size()));
            if (!input.read(block.data(), count)) return false;
            crc = ::crc32(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(count));
            left -= static_cast<std::uint64_t>(count);
        }
        std::array<unsigned char, 4> stored{};
        if (!input.read(reinterpret_cast<char*>(stored.data()), stored.size()) || crc != bigEndian(stored.data(), 4))
            return false;
        if (std::string_view(reinterpret_cast<const char*>(header.data() + 4), 4) == "IEND") return true;
    }
}

int colorTableBytes(int flags) { return (flags & 0x80) ? 3 * (2 << (flags & 0x07)) : 0; }

// The size in bytes that the file's top-level structure says it has; none when it says nothing.
std::optional<std::uint64_t> declaredSize(const std::filesystem::path& file, std::string_view demuxer,
                                          std::uint64_t fileSize) {
    std::ifstream input(file, std::ios::binary);
    if (!input) return std::nullopt;
    if (demuxer.find("mov") != std::string_view::npos) return boxesSize(input, fileSize);
    if (demuxer.starts_with("matroska")) return segmentEnd(input);
    if (demuxer == "avi") return riffSize(input, fileSize);
    return std::nullopt;
}

}  // namespace

bool ContainerCheck::isCutShort(const std::filesystem::path& file, std::string_view demuxer) {
    if (demuxer == "gif") return !gifIsWhole(file);
    if (demuxer == "apng") return !pngIsWhole(file);
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) return false;
    const auto declared = declaredSize(file, demuxer, size);
    return declared && *declared > size;
}

bool ContainerCheck::gifIsWhole(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    std::array<unsigned char, 13> screen{};
    if (!input.read(reinterpret_cast<char*>(screen.data()), screen.size())) return false;
    input.ignore(colorTableBytes(screen[10]));
    while (true) {
        switch (input.get()) {
            case 0x3B:  // trailer
                return true;
            case 0x21:  // extension: its label, then its data
                if (input.get() == EOF || !skipSubBlocks(input)) return false;
                break;
            case 0x2C: {  // image: descriptor, local colours, code size, then its data
                std::array<unsigned char, 9> descriptor{};
                if (!input.read(reinterpret_cast<char*>(descriptor.data()), descriptor.size())) return false;
                input.ignore(colorTableBytes(descriptor[8]));
                if (input.get() == EOF || !skipSubBlocks(input)) return false;
                break;
            }
            default:  // a block that no GIF has, or the end of the file
                return false;
        }
    }
}

}  // namespace media
