/*
 * Inflates a gzip or zlib body: forEncoding() sets up one zlib stream, and each decode() call
 * continues it where the last one stopped, handing output to the sink through a single reused
 * buffer. The ended flag carries over between calls, so isComplete() can tell a finished body from
 * a cut one. A failure is lasting: later decode() calls return false at once.
 */
#include "platform/net/ContentDecoder.h"

#include <zlib.h>

#include <vector>

namespace net {

namespace {
constexpr std::size_t kPlainPiece = 256 * 1024;
// zlib's window bits: 15, plus 32 to accept both the gzip and the zlib wrapper.
constexpr int kAnyWrapper = 15 + 32;
}  // namespace

struct ContentDecoder::State {
    z_stream stream{};
    std::vector<unsigned char> piece = std::vector<unsigned char>(kPlainPiece);
    bool ended = false;
    bool failed = false;
    // Also runs when inflateInit2 failed; inflateEnd then finds no state to free and only returns
    // an error.
    ~State() { inflateEnd(&stream); }
};

std::unique_ptr<ContentDecoder> ContentDecoder::forEncoding(const QByteArray& encoding) {
    const QByteArray name = encoding.trimmed().toLower();
    if (name != "gzip" && name != "x-gzip" && name != "deflate") return nullptr;
    auto state = std::make_unique<State>();
    if (inflateInit2(&state->stream, kAnyWrapper) != Z_OK) return nullptr;
    return std::unique_ptr<ContentDecoder>(new ContentDecoder(std::move(state)));
}

ContentDecoder::ContentDecoder(std::unique_ptr<State> state) : state(std::move(state)) {}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::decode(std::string_view encoded, const Sink& sink) {
    if (state->failed) return false;
    auto& stream = state->stream;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(encoded.data()));
    stream.avail_in = static_cast<uInt>(encoded.size());
    while (true) {
        // The stream is reset only when more input is there; resetting at once would clear ended
        // and make a whole body look cut off.
        if (state->ended) {
            if (stream.avail_in == 0) break;
            // A gzip body may hold several members one after another.
            if (inflateReset(&stream) != Z_OK) return !(state->failed = true);
            state->ended = false;
        }
        stream.next_out = state->piece.data();
        stream.avail_out = static_cast<uInt>(state->piece.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible, as when the round before filled the
        // piece exactly and left nothing inside zlib.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return !(state->failed = true);
        const std::size_t made = state->piece.size() - stream.avail_out;
        if (made > 0 && !sink(std::string_view(reinterpret_cast<const char*>(state->piece.data()), made)))
            return !(state->failed = true);
        if (result == Z_STREAM_END) {
            state->ended = true;
            continue;
        }
        // A full piece may leave more output inside zlib even when all input is taken.
        if (stream.avail_in == 0 && stream.avail_out != 0) break;
        if (result == Z_BUF_ERROR && made == 0) break;
    }
    return true;
}

bool ContentDecoder::isComplete() const { return state->ended && !state->failed; }

}  // namespace net
