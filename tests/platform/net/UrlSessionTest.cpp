/*
 * Runs download and data tasks against a local backend and checks what a session tells, on which
 * queue, and which files and time-outs it leaves behind. Callbacks come on the session's delegate
 * queue while the test thread turns the run loop, so recorded results sit behind a mutex or in
 * atomics. Download and DataOutcome wrap the usual path: start a task, wait for its completion,
 * then lock and read. The resource time-out tests move the run loop's clock by hand, and the
 * teardown tests hold the delegate queue still so that a session is destroyed with work waiting on
 * it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "platform/core/Paths.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/testing/QtMessageCapture.h"
#include "platform/core/testing/RunLoop.h"
#include "platform/net/UrlSession.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/TestFiles.h"

using net::UrlSession;

namespace {

// Records what the session tells, and checks where it tells it.
class RecordingDelegate : public net::UrlSessionDownloadDelegate {
public:
    // Up to 8 MiB the body is kept for comparison, which covers the 3000000 byte downloads here;
    // beyond that only the size is recorded.
    static constexpr std::uintmax_t kKeptBytes = 8 * 1024 * 1024;
    struct Progress {
        std::int64_t written, total, expected;
    };

    mutable std::mutex mutex;
    // The session takes its delegate when it is built, so this can be set only afterwards. It must
    // be set before a task is resumed, because the recording callbacks read it.
    const UrlSession* session = nullptr;
    std::vector<Progress> progress;
    std::optional<std::filesystem::path> location;
    std::uintmax_t finishedSize = 0;
    std::string finishedBytes;  // of small downloads only
    int completions = 0;
    std::optional<net::UrlError> error;
    bool offQueue = false;

    void didWriteData(net::UrlSessionTask&, std::int64_t written, std::int64_t total, std::int64_t expected) override {
        std::lock_guard lock(mutex);
        checkQueue();
        progress.push_back({written, total, expected});
    }
    void didFinishDownloading(net::UrlSessionTask&, const std::filesystem::path& file) override {
        std::lock_guard lock(mutex);
        checkQueue();
        location = file;
        // Size and bytes are taken inside the callback, since the session removes the file once it
        // returns.
        finishedSize = std::filesystem::file_size(file);
        if (finishedSize <= kKeptBytes) finishedBytes = testsupport::readFile(file).value_or("");
    }
    void didComplete(net::UrlSessionTask&, const std::optional<net::UrlError>& failure) override {
        std::lock_guard lock(mutex);
        checkQueue();
        ++completions;
        error = failure;
    }

    bool waitForCompletion() {
        // The lock is taken anew for each check and let go in between; holding it across the wait
        // would keep the callbacks from recording the completion. For the same reason callers must
        // not hold it here.
        return core::testing::RunLoop::current().waitUntil([this] {
            std::lock_guard lock(mutex);
            return completions > 0;
        }, 30);
    }

private:
    void checkQueue() {
        // Only ever set, so one callback on a wrong queue stays visible however many right ones
        // follow.
        if (!session->delegateQueue().isCurrent()) offQueue = true;
    }
};

// Runs one download to its end inside the constructor, so a test can read the results at once. The
// delegate is declared before the session and is therefore built first and destroyed last: the
// session has a living delegate for its whole life.
struct Download {
    RecordingDelegate delegate;
    UrlSession session;

    explicit Download(const std::string& url,
                      net::UrlSessionConfiguration configuration = net::UrlSessionConfiguration::defaultSessionConfiguration())
        : session(configuration, &delegate) {
        delegate.session = &session;
        session.downloadTask(*core::Url::parse(url))->resume();
        // EXPECT, because ASSERT cannot return from a constructor. After a failed wait the test
        // goes on with what was recorded so far.
        EXPECT_TRUE(delegate.waitForCompletion());
    }
};

// What a data task's completion reported, and whether it ran on the session's queue.
struct DataOutcome {
    mutable std::mutex mutex;
    bool done = false;
    bool onQueue = false;
    std::optional<std::string> data;
    std::optional<net::UrlResponse> response;
    std::optional<net::UrlError> error;

    // The completion writes through `this` and reads the session, so both must live until it has
    // run or the session is destroyed.
    void start(UrlSession& session, const core::Url& url) {
        session
            .dataTask(url,
                      [this, &session](auto body, auto answer, auto failure) {
                          std::lock_guard lock(mutex);
                          onQueue = session.delegateQueue().isCurrent();
                          data = std::move(body);
                          response = std::move(answer);
                          error = std::move(failure);
                          done = true;
                      })
            ->resume();
    }
    bool isDone() const {
        std::lock_guard lock(mutex);
        return done;
    }
    bool waitForCompletion() const {
        // The mutex is not recursive: a test locks it after this wait, not before, or `isDone`
        // would block on its own thread.
        return core::testing::RunLoop::current().waitUntil([this] { return isDone(); });
    }
};

// Temporary files the session left behind.
std::size_t leftovers() {
    // Counts by name prefix in the shared temporary directory, so other files there do not disturb
    // it, but a download still running in another session would be counted.
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(core::Paths::temporaryDirectory()))
        count += entry.path().filename().string().starts_with("download-") ? 1 : 0;
    return count;
}

}  // namespace

TEST(UrlSessionDownload, StreamsTheBodyToATemporaryFileWithProgress) {
    testsupport::LocalBackend backend;
    struct Case {
        std::string route;
        std::int64_t size;
        std::int64_t expected;  // -1: no length announced
    };
    // The expected length is the announced one: 3000000 where the server gives it, -1 for the
    // chunked body throughout. An error status does not fail a download, so `gone` arrives as 4
    // bytes. The redirect's target is percent-encoded to keep its own `?` and `=` inside the `to`
    // parameter, and the 1000 bytes counted are the target's.
    const Case cases[] = {
        {"/fault/bytes?bytes=3000000", 3000000, 3000000},
        {"/fault/chunked?bytes=300000", 300000, -1},
        {"/fault/status/404?type=application/octet-stream&body=gone", 4, 4},  // an error page is a body too
        {"/fault/redirect?to=%2Ffault%2Fbytes%3Fbytes%3D1000", 1000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        Download download(backend.url(c.route));
        std::lock_guard lock(download.delegate.mutex);
        EXPECT_FALSE(download.delegate.offQueue);
        EXPECT_EQ(download.delegate.completions, 1);
        EXPECT_FALSE(download.delegate.error);
        ASSERT_TRUE(download.delegate.location);
        // `parent_path` has no slash at its end while the temporary directory's name has one,
        // hence the added slash.
        EXPECT_EQ(download.delegate.location->parent_path().string() + "/", core::Paths::temporaryDirectory());
        EXPECT_EQ(download.delegate.finishedSize, static_cast<std::uintmax_t>(c.size));
        EXPECT_FALSE(std::filesystem::exists(*download.delegate.location));  // removed once the callback returned

        ASSERT_FALSE(download.delegate.progress.empty());
        std::int64_t sum = 0;
        for (const auto& step : download.delegate.progress) {
            sum += step.written;
            // Each total must include the step it comes with: steps of 1000 and 500 bytes report
            // 1000 and then 1500.
            EXPECT_EQ(step.total, sum);
            EXPECT_EQ(step.expected, c.expected);
            EXPECT_LE(step.written, 1024 * 1024);  // one read buffer at most, never the whole body
        }
        EXPECT_EQ(sum, c.size);
    }
    EXPECT_EQ(leftovers(), 0u);
}

// The request leaves before the temporary file is made: a file that cannot be made still
// fails the download as a write error, and the request it dropped holds nothing up.
TEST(UrlSessionDownload, ATemporaryFileThatCannotBeMadeFailsTheDownload) {
    testsupport::LocalBackend backend;
    const std::filesystem::path folder = core::Paths::temporaryDirectory();
    // Taking the whole folder away makes the creation of the file fail whatever name the session
    // picks.
    std::filesystem::remove_all(folder);
    {
        Download download(backend.url("/fault/bytes?bytes=300000"));
        std::lock_guard lock(download.delegate.mutex);
        EXPECT_EQ(download.delegate.completions, 1);
        EXPECT_FALSE(download.delegate.location);
        ASSERT_TRUE(download.delegate.error);
        EXPECT_EQ(download.delegate.error->code, net::UrlError::Code::cannotWriteToFile);
        // The reason comes from the system error of the failed creation, so the sentence names a
        // missing directory rather than the transfer.
        EXPECT_EQ(download.delegate.error->localizedDescription,
                  "The downloaded data could not be written: No such file or directory.");
    }
    // Puts the folder back for the second download and for later tests of the same process, which
    // count files in it.
    std::filesystem::create_directories(folder);
    Download download(backend.url("/fault/bytes?bytes=300000"));
    std::lock_guard lock(download.delegate.mutex);
    EXPECT_FALSE(download.delegate.error);
    EXPECT_EQ(download.delegate.finishedSize, 300000u);
}

TEST(UrlSessionDownload, ACompressedBodyArrivesAsItsPlainBytesInBoundedPieces) {
    testsupport::LocalBackend backend;
    constexpr std::int64_t kSize = 3000000;
    Download download(backend.url("/fault/gzip?bytes=" + std::to_string(kSize)));
    std::lock_guard lock(download.delegate.mutex);
    ASSERT_FALSE(download.delegate.error) << download.delegate.error->localizedDescription;
    ASSERT_EQ(download.delegate.finishedSize, static_cast<std::uintmax_t>(kSize));
    std::string pattern(kSize, '\0');
    // The pattern repeats every 251 bytes, a length that does not divide a power of two. A piece
    // lost, doubled or swapped at a buffer edge therefore shifts it: byte 0 is 0, while byte
    // 1048576 is 149.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i % 251);
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 3000000 bytes.
    EXPECT_TRUE(download.delegate.finishedBytes == pattern);
    // Progress counts the plain bytes written; their total is unknown until the end.
    ASSERT_FALSE(download.delegate.progress.empty());
    std::int64_t sum = 0;
    for (const auto& step : download.delegate.progress) {
        sum += step.written;
        EXPECT_EQ(step.total, sum);
        EXPECT_EQ(step.expected, -1);
        EXPECT_LE(step.written, 1024 * 1024);
    }
    EXPECT_EQ(sum, kSize);
    EXPECT_EQ(leftovers(), 0u);
}

TEST(UrlSessionDownload, AsksForThePlainEncoding) {
    testsupport::LocalBackend backend;
    Download download(backend.url("/fault/echo"));
    std::lock_guard lock(download.delegate.mutex);
    ASSERT_FALSE(download.delegate.error);
    const auto echo = nlohmann::json::parse(download.delegate.finishedBytes);
    // `identity` asks the server for an uncompressed body, which lets an announced length count
    // the same bytes that are written. A server may compress all the same, and the test above
    // covers that.
    EXPECT_EQ(echo["headers"].value("Accept-Encoding", ""), "identity");
}

TEST(UrlSessionDownload, TransportErrorsAreClearSentences) {
    testsupport::LocalBackend backend;
    struct Case {
        std::string url;
        net::UrlError::Code code;
        std::string description;
        double timeout = 60;
    };
    // The codes are brought about without outside servers: the test counts on nothing listening on
    // port 1, and names under `.invalid` are reserved never to resolve. The slow body pauses 5
    // seconds between chunks against a time-out of 0.3. The `file` URL names a file that normally
    // exists, so its failure comes from the scheme and not from a missing file.
    const Case cases[] = {
        {backend.url("/fault/drop?bytes=2000000"), net::UrlError::Code::networkConnectionLost,
         "The network connection was lost."},
        {"http://127.0.0.1:1/photo.jpeg", net::UrlError::Code::cannotConnectToHost, "Could not connect to the server."},
        {"http://host.invalid/photo.jpeg", net::UrlError::Code::cannotFindHost,
         "A server with that host name could not be found."},
        {backend.url("/fault/slow?bytes=1600&chunkMs=5000"), net::UrlError::Code::timedOut, "The request timed out.",
         0.3},
        {"ftp://127.0.0.1/photo.jpeg", net::UrlError::Code::unsupportedURL, "The URL is not supported."},
        {"file:///etc/passwd", net::UrlError::Code::unsupportedURL, "The URL is not supported."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        net::UrlSessionConfiguration configuration;
        configuration.timeoutIntervalForRequest = c.timeout;
        Download download(c.url, configuration);
        std::lock_guard lock(download.delegate.mutex);
        EXPECT_FALSE(download.delegate.offQueue);
        EXPECT_EQ(download.delegate.completions, 1);
        // No file is handed over even where part of the body had arrived, as with the dropped
        // connection.
        EXPECT_FALSE(download.delegate.location);
        ASSERT_TRUE(download.delegate.error);
        EXPECT_EQ(download.delegate.error->code, c.code);
        EXPECT_EQ(download.delegate.error->localizedDescription, c.description);
    }
    EXPECT_EQ(leftovers(), 0u);
}

namespace {

// Runs until what was queued on the session's queue so far has run.
void drainQueue(UrlSession& session) {
    std::atomic<bool> reached{false};
    session.delegateQueue().async([&reached] { reached = true; });
    // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return reached.load(); }));
}

}  // namespace

// A server that sends a byte now and then never lets the idle time-out end a transfer; the
// resource time-out ends it all the same, on the platform's clock.
TEST(UrlSessionTimeOut, ATransferStillRunningAfterTheResourceTimeOutFails) {
    testsupport::LocalBackend backend;
    const auto url = *core::Url::parse(backend.url("/fault/trickle?everyMs=20"));
    const auto configuration = net::UrlSessionConfiguration::defaultSessionConfiguration();
    // Seven days: 7 × 24 × 3600 = 604800 seconds. The test covers them by moving the clock, not by
    // waiting.
    EXPECT_EQ(configuration.timeoutIntervalForResource, 604800);
    auto& loop = core::testing::RunLoop::current();
    // Notes how many progress steps there are now and waits for one more. After a move of the
    // clock that proves the transfer is still running, which an old step would not.
    const auto waitForBytes = [&loop](RecordingDelegate& delegate) {
        std::size_t seen = 0;
        {
            std::lock_guard lock(delegate.mutex);
            seen = delegate.progress.size();
        }
        return loop.waitUntil([&] {
            std::lock_guard lock(delegate.mutex);
            return delegate.progress.size() > seen;
        });
    };

    {
        SCOPED_TRACE("download");
        RecordingDelegate delegate;
        UrlSession session(configuration, &delegate);
        delegate.session = &session;
        session.downloadTask(url)->resume();
        // Bytes have to arrive before the clock moves, so that the transfer has started and its
        // time-out counts from the present time.
        ASSERT_TRUE(waitForBytes(delegate));
        // One second short of the limit, 604799 of 604800; the later step of 1 then lands exactly
        // on it.
        loop.advance(configuration.timeoutIntervalForResource - 1);
        ASSERT_TRUE(waitForBytes(delegate));  // still under way
        {
            std::lock_guard lock(delegate.mutex);
            EXPECT_EQ(delegate.completions, 0);
        }
        loop.advance(1);
        ASSERT_TRUE(delegate.waitForCompletion());
        std::lock_guard lock(delegate.mutex);
        EXPECT_EQ(delegate.completions, 1);
        EXPECT_FALSE(delegate.location);
        ASSERT_TRUE(delegate.error);
        EXPECT_EQ(delegate.error->code, net::UrlError::Code::timedOut);
        EXPECT_EQ(delegate.error->localizedDescription, "The request timed out.");
    }
    EXPECT_EQ(leftovers(), 0u);

    {
        SCOPED_TRACE("data");
        UrlSession session(configuration, nullptr);
        DataOutcome outcome;
        outcome.start(session, url);
        // A data task reports no progress to wait for, so draining the queue stands in for it.
        // Moving the clock before the start would make the time-out count from a later moment.
        drainQueue(session);  // the task has started
        loop.advance(configuration.timeoutIntervalForResource - 1);
        // A time-out that fired too early would tell its end on this queue; draining it first
        // gives the check below something to catch.
        drainQueue(session);
        EXPECT_FALSE(outcome.isDone());
        loop.advance(1);
        ASSERT_TRUE(outcome.waitForCompletion());
        std::lock_guard lock(outcome.mutex);
        // What had trickled in is dropped: a data task that timed out hands over no partial body.
        EXPECT_FALSE(outcome.data);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, net::UrlError::Code::timedOut);
        EXPECT_EQ(outcome.error->localizedDescription, "The request timed out.");
    }
}

// Every transfer arms its resource time-out on the main queue; however the transfer ends,
// nothing of it stays waiting there.
TEST(UrlSessionTimeOut, ATransferThatEndedLeavesNoTimeOutPending) {
    testsupport::LocalBackend backend;
    auto& loop = core::testing::RunLoop::current();
    // A transfer lets go of its time-out on the session's queue soon after it tells its end.
    const auto nothingPending = [&loop] { return loop.waitUntil([&loop] { return loop.pendingDelays() == 0; }); };

    for (const char* route : {"/fault/bytes?bytes=1000", "/fault/drop?bytes=2000000"}) {
        SCOPED_TRACE(route);
        // The session is still alive during the check, so the count has to fall because the
        // transfer ended and not because its session was destroyed.
        Download download(backend.url(route));
        EXPECT_TRUE(nothingPending());
    }

    net::UrlSessionConfiguration configuration;
    configuration.maximumDataTaskBytes = 1 << 20;
    // The endless body the session cuts off at the limit.
    for (const char* route : {"/fault/bytes?bytes=1000", "/fault/endless"}) {
        SCOPED_TRACE(route);
        UrlSession session(configuration, nullptr);
        // Set on the session's queue and read on the test thread, hence atomic.
        std::atomic<bool> done{false};
        session.dataTask(*core::Url::parse(backend.url(route)), [&done](auto, auto, auto) { done = true; })->resume();
        ASSERT_TRUE(loop.waitUntil([&done] { return done.load(); }));
        EXPECT_TRUE(nothingPending());
    }

    {
        SCOPED_TRACE("session destroyed mid-transfer");
        RecordingDelegate delegate;
        auto session = std::make_unique<UrlSession>(configuration, &delegate);
        delegate.session = session.get();
        session->downloadTask(*core::Url::parse(backend.url("/fault/endless")))->resume();
        ASSERT_TRUE(loop.waitUntil([&delegate] {
            std::lock_guard lock(delegate.mutex);
            return !delegate.progress.empty();
        }));
        // The running transfer's resource time-out is the one delay waiting. This also shows that
        // the zero below is not there from the start.
        EXPECT_EQ(loop.pendingDelays(), 1u);
        session.reset();
        // Read without turning the loop: the time-out must be withdrawn by the time the destructor
        // returns.
        EXPECT_EQ(loop.pendingDelays(), 0u);
    }
    EXPECT_EQ(leftovers(), 0u);
}

TEST(UrlSessionData, DeliversBodyAndResponseOnTheSessionQueue) {
    testsupport::LocalBackend backend;
    struct Case {
        std::string route;
        int status;
        std::optional<std::string> mimeType;
        std::string bodyHas;
    };
    // A 500 is an answer and no error for a data task, and its type is reported without the
    // charset. The 204 has no type, yet its data must be present and empty.
    const Case cases[] = {
        {"/fault/echo", 200, "application/json", "\"method\""},
        {"/fault/status/500?type=text/plain%3B%20charset%3Dutf-8&body=boom", 500, "text/plain", "boom"},
        {"/fault/status/204", 204, std::nullopt, ""},
    };
    auto& session = UrlSession::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        DataOutcome outcome;
        outcome.start(session, *core::Url::parse(backend.url(c.route)));
        ASSERT_TRUE(outcome.waitForCompletion());
        std::lock_guard lock(outcome.mutex);
        EXPECT_TRUE(outcome.onQueue);
        EXPECT_FALSE(outcome.error);
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->statusCode, c.status);
        EXPECT_EQ(outcome.response->mimeType, c.mimeType);
        ASSERT_TRUE(outcome.data);
        // Searching for an empty string succeeds at position 0, so for the 204 only the presence
        // of the data is checked.
        EXPECT_NE(outcome.data->find(c.bodyHas), std::string::npos) << *outcome.data;
    }
}

TEST(UrlSessionData, ABodyLongerThanTheLimitFailsAndIsDropped) {
    testsupport::LocalBackend backend;
    net::UrlSessionConfiguration configuration;
    configuration.maximumDataTaskBytes = 1 << 20;
    UrlSession session(configuration, nullptr);
    // The limit is 1 << 20 = 1048576 bytes. The second body is one byte longer, and the first has
    // no end, so the session must stop in mid-transfer rather than measure a finished body.
    for (const char* route : {"/fault/endless?type=image/jpeg", "/fault/bytes?bytes=1048577"}) {
        SCOPED_TRACE(route);
        DataOutcome outcome;
        outcome.start(session, *core::Url::parse(backend.url(route)));
        ASSERT_TRUE(outcome.waitForCompletion());
        std::lock_guard lock(outcome.mutex);
        EXPECT_FALSE(outcome.data.has_value());
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, net::UrlError::Code::dataLengthExceedsMaximum);
        EXPECT_EQ(outcome.error->localizedDescription, "The resource is longer than the 1048576 bytes allowed.");
    }
    // The default limit is 32 MiB, 32 × 1024 × 1024 bytes.
    EXPECT_EQ(net::UrlSessionConfiguration::defaultSessionConfiguration().maximumDataTaskBytes, 33554432);
}

// The console is part of the behaviour: a transfer that times out says so in its error, and
// Qt prints nothing about the aborted reply.
TEST(UrlSessionData, ATimeOutFailsWithoutQtWarnings) {
    testsupport::LocalBackend backend;
    net::UrlSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 0.3;
    UrlSession session(configuration, nullptr);
    // In place before the task starts, so that it sees messages from the whole transfer, the abort
    // included.
    core::testing::QtMessageCapture qtMessages;
    DataOutcome outcome;
    outcome.start(session, *core::Url::parse(backend.url("/fault/slow?bytes=1600&chunkMs=5000")));
    ASSERT_TRUE(outcome.waitForCompletion());
    std::lock_guard lock(outcome.mutex);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, net::UrlError::Code::timedOut);
    // Comparing with an empty list prints the messages themselves when there are any.
    EXPECT_EQ(qtMessages.messages(), std::vector<std::string>{});
}

namespace {

// Whether thread `id` of this process sleeps (waits on a lock, a condition or a thread).
bool isWaiting(pid_t id) {
    // The kernel lists each thread of the process here as its id, its name in parentheses and then
    // a state letter.
    std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The last parenthesis is searched for, because the name may hold one of its own: in `71 (a)
    // b) S 1` the state stands two places after the second.
    const auto end = line.rfind(')');  // the name in parentheses may hold spaces
    // A thread that has ended has no such file; the line stays empty, nothing is found and the
    // answer is false. The length is checked before the letter is read.
    return end != std::string::npos && line.size() > end + 2 && line[end + 2] == 'S';
}

// Destroys a session on a thread of its own while the session's queue is held up by work of
// ours, so that what the transfers had queued is still waiting behind it, and lets the queue
// go only once the destructor waits. Records what reaches the delegate once destruction began.
struct MidTransferTeardown {
    std::atomic<bool> destroying{false};
    std::atomic<int> told{0};  // deliveries after destruction began

    void note() {
        // Deliveries before the destruction are legitimate and are not counted.
        if (destroying) ++told;
    }

    // `whileHeld` runs once the queue is held up, before the destruction starts.
    void destroy(std::unique_ptr<UrlSession>& session, const std::function<void()>& whileHeld = {}) {
        std::atomic<bool> held{false}, release{false};
        auto& queue = session->delegateQueue();
        // Queued from the queue, so that the work that what runs now queues (Qt starts a
        // request that way) runs first.
        queue.async([&] {
            queue.async([&] {
                // From here the queue is busy until `release` is set, so whatever the transfers
                // queue in the meantime waits behind this block.
                held = true;
                while (!release) std::this_thread::yield();
            });
        });
        ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return held.load(); }));
        if (whileHeld) whileHeld();
        // Zero until the new thread has stored its id, so the wait below does not look up a thread
        // that has not run yet.
        std::atomic<pid_t> destroyer{0};
        std::thread thread([&] {
            // Set before the reset, so that a delivery made while the destructor runs is counted.
            destroying = true;
            // The kernel's thread id, because that is the one `/proc` lists; a `std::thread::id`
            // would not do.
            destroyer = static_cast<pid_t>(::gettid());
            session.reset();
        });
        // Kept and asserted only after the join. Returning here on a failure would leave the queue
        // spinning on locals that are gone, and destroying a thread that was not joined ends the
        // program.
        const bool waits = core::testing::RunLoop::current().waitUntil(
            [&] { return destroyer != 0 && isWaiting(destroyer); });
        // The destructor is waiting by now, so the work queued behind the hold gets its turn
        // during the destruction, which is the moment the test is about.
        release = true;
        thread.join();
        ASSERT_TRUE(waits);
    }
};

}  // namespace

TEST(UrlSessionTeardown, ADestroyedSessionTellsNothingMoreAndLeavesNoFile) {
    testsupport::LocalBackend backend;
    struct Delegate : net::UrlSessionDownloadDelegate {
        MidTransferTeardown* teardown = nullptr;
        // Written on the session's queue and polled by the test thread, so it needs no lock.
        std::atomic<std::int64_t> written{0};
        void didReceiveData(net::UrlSessionTask&, std::string_view) override { teardown->note(); }
        void didWriteData(net::UrlSessionTask&, std::int64_t, std::int64_t total, std::int64_t) override {
            teardown->note();
            written = total;
        }
        void didFinishDownloading(net::UrlSessionTask&, const std::filesystem::path&) override { teardown->note(); }
        void didComplete(net::UrlSessionTask&, const std::optional<net::UrlError>&) override { teardown->note(); }
    };
    // A body much longer than what the test lets through, with and without a length.
    for (const char* route : {"/fault/bytes?bytes=4000000000", "/fault/endless"}) {
        SCOPED_TRACE(route);
        MidTransferTeardown teardown;
        Delegate delegate;
        delegate.teardown = &teardown;
        auto session = std::make_unique<UrlSession>(net::UrlSessionConfiguration{}, &delegate);
        session->downloadTask(*core::Url::parse(backend.url(route)))->resume();
        // More than 3000000 bytes written means that the temporary file exists and the transfer is
        // in full flow, so there is both a file to remove and a callback to hold back.
        ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return delegate.written > 3'000'000; }));
        teardown.destroy(session);
        // Read after `destroy` has joined its thread, so the destructor has finished and the count
        // covers the whole destruction.
        EXPECT_EQ(teardown.told, 0);
        EXPECT_EQ(leftovers(), 0u);
    }
}

TEST(UrlSessionTeardown, ADataTaskOfADestroyedSessionNeverCompletes) {
    testsupport::LocalBackend backend;
    const auto url = *core::Url::parse(backend.url("/fault/bytes?bytes=1000"));
    // Discards the result and reports only that the completion ran, which is all that either use
    // below needs.
    const auto fetch = [&url](UrlSession& session, std::function<void()> done) {
        session.dataTask(url, [done = std::move(done)](auto, auto, auto) { done(); })->resume();
    };
    MidTransferTeardown teardown;
    auto session = std::make_unique<UrlSession>(net::UrlSessionConfiguration{}, nullptr);
    fetch(*session, [&teardown] { teardown.note(); });
    // The same fetch on another session has ended: this one's answer is queued behind the hold.
    teardown.destroy(session, [&] {
        std::atomic<bool> fetched{false};
        // The shared session has its own delegate queue, so the hold does not stop it. It started
        // later with the same 1000 bytes, which makes its end a measure of when the held session's
        // answer should have come.
        fetch(UrlSession::shared(), [&fetched] { fetched = true; });
        ASSERT_TRUE(core::testing::RunLoop::current().waitUntil([&] { return fetched.load(); }));
    });
    // The answer that waited behind the hold must be dropped, not delivered late by the
    // destructor.
    EXPECT_EQ(teardown.told, 0);
}
