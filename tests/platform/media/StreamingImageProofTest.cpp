#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/media/StreamingImageProof.h"
#include "tests/platform/media/MediaSamples.h"

using media::StreamingImageProof;

namespace {

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Feeds `bytes` in pieces of `piece`, as a download would, and finishes on `file`.
std::optional<media::ProvenImage> prove(const std::string& bytes, std::size_t piece, const std::filesystem::path& file) {
    StreamingImageProof proof;
    for (std::size_t at = 0; at < bytes.size(); at += piece) proof.feed(std::string_view(bytes).substr(at, piece));
    return proof.finish(file);
}

}  // namespace

TEST(StreamingImageProof, ProvesAJpegAsItArrivesAndBindsTheOutcomeToItsFile) {
    const auto photo = samples::image("photo.jpeg", "JPEG", 640, 480);
    const std::string whole = bytesOf(photo);
    struct Case {
        const char* what;
        std::string bytes;
        bool sound;
    };
    std::string zeroed = whole;
    std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(zeroed.find("\xFF\xDA") + 64), zeroed.end() - 2, '\0');
    const Case cases[] = {
        {"whole", whole, true},
        {"with a trailer", whole + "trailer after the end", true},
        {"cut short", whole.substr(0, whole.size() / 2), false},
        {"zeroed", zeroed, false},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const auto file = samples::text("arrived.jpeg", c.bytes);
            const auto proven = prove(c.bytes, piece, file);
            ASSERT_TRUE(proven);
            EXPECT_TRUE(proven->matches(file));
            EXPECT_EQ(proven->facts.has_value(), c.sound);
            if (c.sound) {
                EXPECT_EQ(proven->facts->pixelWidth, 640);
            }
        }
    }

    // A motion photo's video after the image: the proof ends with the image and holds none
    // of what follows.
    {
        const std::string motion = whole + std::string(std::size_t{24} << 20, 'v');
        const auto file = samples::text("motion.jpeg", motion);
        const auto proven = prove(motion, std::size_t{1} << 20, file);
        ASSERT_TRUE(proven);
        EXPECT_TRUE(proven->facts.has_value());
    }

    // Not a JPEG, or no bytes at all: left to the library's own proof, and the waiting
    // worker ends.
    const auto png = samples::image("photo.png", "PNG");
    EXPECT_FALSE(prove(bytesOf(png), 4096, png));
    const auto empty = samples::text("empty.jpeg", "");
    EXPECT_FALSE(prove("", 4096, empty));
    StreamingImageProof neverFed;
    // A file that changed after the proof is not the file proven.
    const auto file = samples::text("arrived.jpeg", whole);
    const auto proven = prove(whole, 4096, file);
    ASSERT_TRUE(proven);
    std::ofstream(file, std::ios::app) << "more";
    EXPECT_FALSE(proven->matches(file));
}
