#include "platform/media/StreamingImageProof.h"

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/core/WorkerThreads.h"
#include "platform/media/JpegProof.h"

namespace media {

namespace {

// Bytes waiting for the proof before the feeder waits in turn.
constexpr std::size_t kMaxWaiting = 8 * 1024 * 1024;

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

struct StreamingImageProof::State {
    std::mutex mutex;
    // One for each kind of waiter, so that none is woken for what another waits for: a
    // finisher woken at every block taken would take the cores the proof needs.
    std::condition_variable arrived;   // the worker: bytes, their end, or abandonment
    std::condition_variable drained;   // the feeder: room for more bytes
    std::condition_variable finished;  // finish(): the outcome
    std::deque<std::string> waiting;
    std::size_t waitingBytes = 0;
    std::uintmax_t fed = 0;
    bool started = false;
    bool notJpeg = false;
    bool ended = false;      // no more bytes
    bool abandoned = false;  // nobody wants the outcome
    bool done = false;       // the proof has its outcome
    JpegProof proof;
    std::optional<JpegProof::Image> image;

    // The worker: proves blocks as they come, until the bytes end or nobody waits.
    void run() {
        std::unique_lock lock(mutex);
        while (true) {
            arrived.wait(lock, [this] { return abandoned || notJpeg || ended || !waiting.empty(); });
            if (abandoned || notJpeg) break;
            if (waiting.empty()) {
                lock.unlock();
                image = proof.finish();
                lock.lock();
                break;
            }
            std::string block = std::move(waiting.front());
            waiting.pop_front();
            waitingBytes -= block.size();
            drained.notify_all();
            lock.unlock();
            proof.feed(block);
            lock.lock();
        }
        done = true;
        finished.notify_all();
    }

    void abandon() {
        std::lock_guard lock(mutex);
        abandoned = true;
        arrived.notify_all();
        drained.notify_all();
        finished.notify_all();
    }
};

StreamingImageProof::StreamingImageProof() : state(std::make_shared<State>()) {
    // The worker starts now, so that it is waiting when the first bytes come: a thread started
    // by them would put the proof behind the transfer from the start.
    const bool running =
        core::WorkerThreads::start([state = state] { state->run(); }, [state = state] { state->abandon(); });
    if (!running) state->abandon();
}

StreamingImageProof::~StreamingImageProof() { state->abandon(); }

void StreamingImageProof::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    std::unique_lock lock(state->mutex);
    if (state->notJpeg || state->abandoned) return;
    if (!state->started) {
        state->started = true;
        if (!JpegProof::looksLikeJpeg(bytes)) {
            state->notJpeg = true;
            state->arrived.notify_all();
            return;
        }
    }
    state->drained.wait(lock, [this] { return state->waitingBytes < kMaxWaiting || state->abandoned; });
    state->waiting.emplace_back(bytes);
    state->waitingBytes += bytes.size();
    state->fed += bytes.size();
    state->arrived.notify_all();
}

std::optional<ProvenImage> StreamingImageProof::finish(const std::filesystem::path& file) {
    std::unique_lock lock(state->mutex);
    if (!state->started || state->notJpeg || state->abandoned) return std::nullopt;
    state->ended = true;
    state->arrived.notify_all();
    state->finished.wait(lock, [this] { return state->done; });
    if (state->abandoned) return std::nullopt;
    const auto facts = factsOf(file);
    if (!facts || facts->size != state->fed) return std::nullopt;
    ProvenImage proven{tl::unexpected(state->proof.failure()), file, facts->size, facts->device, facts->inode,
                       facts->modifiedNanoseconds};
    if (state->image) proven.facts = MediaFacts{"jpg", state->image->width, state->image->height, 0};
    return proven;
}

}  // namespace media
