#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Url.h"

namespace core {
class SerialQueue;
}

namespace net {

// Why a transfer ended without a whole response.
struct UrlError {
    enum class Code {
        unsupportedURL,
        cannotConnectToHost,
        cannotFindHost,
        timedOut,
        networkConnectionLost,
        notConnectedToInternet,
        secureConnectionFailed,
        httpTooManyRedirects,
        cannotWriteToFile,
        dataLengthExceedsMaximum,
        cannotDecodeContentData,
        unknown
    };
    Code code = Code::unknown;
    std::string localizedDescription;  // a clear English sentence
};

// What the server answered. HTTP error statuses are responses, not errors.
struct UrlResponse {
    std::string url;                     // after redirects
    std::optional<int> statusCode;       // HTTP only
    std::optional<std::string> mimeType;  // Content-Type without parameters, lower case
    std::int64_t expectedContentLength = -1;  // -1 when the server announced none
};

// One transfer of a session. Made suspended; resume() starts it.
class UrlSessionTask : public std::enable_shared_from_this<UrlSessionTask> {
public:
    // Starts the transfer on the session's queue; returns at once. Later calls do nothing.
    void resume();
    std::uint64_t taskIdentifier() const { return identifier; }
    const std::string& url() const { return address; }

private:
    friend class UrlSession;
    using Start = std::function<void(std::shared_ptr<UrlSessionTask>)>;
    UrlSessionTask(std::uint64_t identifier, std::string address, Start start)
        : identifier(identifier), address(std::move(address)), start(std::move(start)) {}
    std::uint64_t identifier;
    std::string address;
    Start start;
    std::atomic<bool> resumed{false};
};

// What a session tells about its download tasks, always on its delegate queue.
class UrlSessionDownloadDelegate {
public:
    virtual ~UrlSessionDownloadDelegate() = default;
    // These bytes were just written to the temporary file, in order, ahead of didWriteData:
    // for work that follows the body as it arrives. Nothing by default.
    virtual void didReceiveData(UrlSessionTask&, std::string_view) {}
    // Bytes reached the temporary file; `totalBytesExpectedToWrite` is -1 while unknown,
    // which includes a body the server compressed (what is written is the plain body).
    virtual void didWriteData(UrlSessionTask& task, std::int64_t bytesWritten, std::int64_t totalBytesWritten,
                              std::int64_t totalBytesExpectedToWrite) = 0;
    // The whole body is in `location`, which is removed when this returns: move it now.
    virtual void didFinishDownloading(UrlSessionTask& task, const std::filesystem::path& location) = 0;
    // The task ended: after didFinishDownloading without an error, else with the error.
    virtual void didComplete(UrlSessionTask& task, const std::optional<UrlError>& error) = 0;
};

struct UrlSessionConfiguration {
    // Idle time-out: a transfer that receives nothing for this long fails.
    double timeoutIntervalForRequest = 60;
    // Resource time-out: a transfer that has not completed this long after it started fails
    // as timed out, however steadily its bytes come. Seven days.
    double timeoutIntervalForResource = 604800;
    // A data task whose body grows longer than this fails, and what arrived is dropped.
    std::int64_t maximumDataTaskBytes = std::int64_t{32} << 20;
    // The defaults, with the data task limit from the setting "maxDataTaskBytes".
    static UrlSessionConfiguration defaultSessionConfiguration();
};

// HTTP(S) transfers on a serial queue of the session's own, which is also its delegate
// queue. Download tasks stream the body to a temporary file (never the whole body in
// memory), asking for the plain (identity) encoding and undoing a compression the server
// applies anyway; redirects are followed unless less safe; no cache, no retries, no other
// headers of ours.
class UrlSession {
public:
    // `delegate` must outlive the session.
    UrlSession(UrlSessionConfiguration configuration, UrlSessionDownloadDelegate* delegate);
    // From its start nothing more reaches the delegate or a data task's completion (a call
    // under way is waited for); every running transfer is dropped with its temporary file,
    // then the queue stops.
    ~UrlSession();
    UrlSession(const UrlSession&) = delete;
    UrlSession& operator=(const UrlSession&) = delete;

    // A session without a delegate for data tasks; made on first use, never destroyed.
    static UrlSession& shared();

    std::shared_ptr<UrlSessionTask> downloadTask(const core::Url& url);
    // The body is gathered in memory, up to the configuration's maximumDataTaskBytes: for small
    // fetches. `completion` runs once on the session's queue with the data (also for HTTP error
    // statuses) and response, or the error.
    using DataCompletion =
        std::function<void(std::optional<std::string> data, std::optional<UrlResponse> response,
                           std::optional<UrlError> error)>;
    std::shared_ptr<UrlSessionTask> dataTask(const core::Url& url, DataCompletion completion);

    core::SerialQueue& delegateQueue() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace net
