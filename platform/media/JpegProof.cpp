#include "platform/media/JpegProof.h"

#include <setjmp.h>
#include <stdio.h>

#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "platform/media/ImageProofFailures.h"

namespace media {

namespace {

constexpr JOCTET kFakeEnd[] = {0xFF, JPEG_EOI};
// libjpeg goes back to the start of a marker segment or a block it could not finish, so what
// it has not taken stays held; a sound file never asks to hold more than a segment (64 KiB)
// and one block's data. Endless fill bytes or a block that never ends would grow without bound.
constexpr std::size_t kMostHeld = std::size_t{4} << 20;

}  // namespace

struct JpegProof::State {
    enum class Step { header, start, scanlines, finish, done };

    struct ErrorManager {
        jpeg_error_mgr standard;
        State* owner;
        jmp_buf escape;
    };

    jpeg_decompress_struct decoder{};
    ErrorManager errors{};
    jpeg_source_mgr source{};
    // Bytes given but not yet taken by the decoder; libjpeg may go back to the start of a
    // block it could not finish, so what it has not consumed stays here.
    std::string pending;
    bool endOfInput = false;
    bool ranOut = false;
    int warnings = 0;
    Step step = Step::header;
    std::string failed;
    std::vector<JSAMPLE> row;

    State() {
        decoder.err = jpeg_std_error(&errors.standard);
        errors.owner = this;
        errors.standard.error_exit = [](j_common_ptr common) {
            longjmp(reinterpret_cast<ErrorManager*>(common->err)->escape, 1);
        };
        // Warnings (level -1) are damage; trace messages are nothing; nothing is printed.
        errors.standard.emit_message = [](j_common_ptr common, int level) {
            if (level < 0) ++reinterpret_cast<ErrorManager*>(common->err)->owner->warnings;
        };
        jpeg_create_decompress(&decoder);
        source.init_source = [](j_decompress_ptr) {};
        source.fill_input_buffer = [](j_decompress_ptr decoder) -> boolean {
            auto* self = reinterpret_cast<ErrorManager*>(decoder->err)->owner;
            if (!self->endOfInput) return FALSE;  // suspend until more bytes come
            // Out of bytes at the very end: a cut-off image. Ending it lets libjpeg stop.
            self->ranOut = true;
            decoder->src->next_input_byte = kFakeEnd;
            decoder->src->bytes_in_buffer = sizeof kFakeEnd;
            return TRUE;
        };
        source.skip_input_data = [](j_decompress_ptr decoder, long count) {
            auto* self = reinterpret_cast<ErrorManager*>(decoder->err)->owner;
            self->skip(count);
        };
        source.resync_to_restart = jpeg_resync_to_restart;
        source.term_source = [](j_decompress_ptr) {};
        decoder.src = &source;
    }

    ~State() { jpeg_destroy_decompress(&decoder); }

    std::size_t skipPending = 0;

    void skip(long count) {
        if (count <= 0) return;
        const auto wanted = static_cast<std::size_t>(count);
        if (wanted <= source.bytes_in_buffer) {
            source.next_input_byte += wanted;
            source.bytes_in_buffer -= wanted;
        } else {
            skipPending = wanted - source.bytes_in_buffer;
            source.next_input_byte += source.bytes_in_buffer;
            source.bytes_in_buffer = 0;
        }
    }

    void append(std::string_view bytes) {
        // Keep only what the decoder has not consumed, then add the new bytes.
        const std::size_t consumed = pending.size() - source.bytes_in_buffer;
        pending.erase(0, consumed);
        if (skipPending > 0) {
            const std::size_t dropped = std::min(skipPending, bytes.size());
            bytes.remove_prefix(dropped);
            skipPending -= dropped;
        }
        pending.append(bytes);
        source.next_input_byte = reinterpret_cast<const JOCTET*>(pending.data());
        source.bytes_in_buffer = pending.size();
    }

    // Runs the decoder as far as the bytes allow.
    void advance() {
        if (step == Step::done) return;
        if (setjmp(errors.escape) != 0) {
            fail(kDamagedImage);
            return;
        }
        while (step != Step::done) {
            switch (step) {
                case Step::header:
                    if (jpeg_read_header(&decoder, TRUE) == JPEG_SUSPENDED) return;
                    decoder.scale_num = 1;
                    decoder.scale_denom = 8;
                    decoder.dct_method = JDCT_IFAST;
                    decoder.do_fancy_upsampling = FALSE;
                    decoder.do_block_smoothing = FALSE;
                    decoder.buffered_image = FALSE;
                    decoder.out_color_space = decoder.jpeg_color_space;
                    step = Step::start;
                    break;
                case Step::start:
                    if (!jpeg_start_decompress(&decoder)) return;
                    row.resize(static_cast<std::size_t>(decoder.output_width) * decoder.output_components);
                    step = Step::scanlines;
                    break;
                case Step::scanlines: {
                    while (decoder.output_scanline < decoder.output_height) {
                        JSAMPROW rows[1] = {row.data()};
                        if (jpeg_read_scanlines(&decoder, rows, 1) == 0) return;
                    }
                    step = Step::finish;
                    break;
                }
                case Step::finish:
                    if (!jpeg_finish_decompress(&decoder)) return;
                    step = Step::done;
                    break;
                case Step::done:
                    break;
            }
        }
    }

    void fail(const std::string& why) {
        if (failed.empty()) failed = why;
        step = Step::done;
    }
};

JpegProof::JpegProof() : state(std::make_unique<State>()) {}

JpegProof::~JpegProof() = default;

void JpegProof::feed(std::string_view bytes) {
    if (state->step == State::Step::done) return;  // a finished image ignores what follows
    state->append(bytes);
    state->advance();
    if (state->step != State::Step::done && state->source.bytes_in_buffer > kMostHeld) {
        state->fail(kDamagedImage);
        std::string().swap(state->pending);
    }
}

std::optional<JpegProof::Image> JpegProof::finish() {
    state->endOfInput = true;
    state->advance();
    if (state->failed.empty()) {
        if (state->step != State::Step::done) {
            state->fail(kIncompleteImage);
        } else if (state->ranOut) {
            state->fail(kIncompleteImage);
        } else if (state->warnings > 0) {
            state->fail(kDamagedImage);
        }
    }
    if (!state->failed.empty()) return std::nullopt;
    return Image{static_cast<int>(state->decoder.image_width), static_cast<int>(state->decoder.image_height)};
}

const std::string& JpegProof::failure() const { return state->failed; }

// The start-of-image marker alone, as libjpeg asks: junk right after it is damage to prove
// here, where Qt's reader would only warn and take the picture.
bool JpegProof::looksLikeJpeg(std::string_view bytes) { return bytes.starts_with("\xFF\xD8"); }

}  // namespace media
