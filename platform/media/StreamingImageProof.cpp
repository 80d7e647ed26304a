/*
 * Bytes pass through feed() into the JPEG proof as they arrive, and finish() ties the outcome to
 * the file's size, device, inode and modification time. ProvenImage::matches() later takes the
 * same facts again and compares them. The first non-empty piece decides whether the stream is a
 * JPEG; after a no, later pieces are dropped and finish() returns nothing.
 */
#include "platform/media/StreamingImageProof.h"

#include <sys/stat.h>

namespace media {

namespace {

struct FileFacts {
    std::uintmax_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNanoseconds = 0;
};

std::optional<FileFacts> factsOf(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return FileFacts{static_cast<std::uintmax_t>(status.st_size), status.st_dev, status.st_ino,
                     status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec};
}

}  // namespace

bool ProvenImage::matches(const std::filesystem::path& path) const {
    const auto now = factsOf(path);
    return now && now->size == size && now->device == device && now->inode == inode &&
           now->modifiedNanoseconds == modifiedNanoseconds;
}

void StreamingImageProof::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    if (!started) {
        started = true;
        notJpeg = !JpegProof::looksLikeJpeg(bytes);
    }
    if (notJpeg) return;
    fed += bytes.size();
    proof.feed(bytes);
}

std::optional<ProvenImage> StreamingImageProof::finish(const std::filesystem::path& file) {
    if (!started || notJpeg) return std::nullopt;
    const auto image = proof.finish();
    const auto facts = factsOf(file);
    if (!facts || facts->size != fed) return std::nullopt;
    // Starts out holding the proof's failure, so a JPEG that does not decode still yields an
    // outcome; the facts replace it only when the proof gave an image.
    ProvenImage proven{tl::unexpected(proof.failure()), file, facts->size, facts->device, facts->inode,
                       facts->modifiedNanoseconds};
    if (image) proven.facts = MediaFacts{"jpg", image->width, image->height, 0};
    return proven;
}

}  // namespace media
