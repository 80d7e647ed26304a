#include "platform/net/UrlSession.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <mutex>

#include "platform/core/FileDescriptor.h"
#include "platform/core/MainQueue.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/core/SerialQueue.h"
#include "platform/net/BodyLength.h"
#include "platform/net/ContentDecoder.h"

namespace net {

namespace {

// Qt holds at most this much of a body in memory; the rest waits in the socket. Large
// blocks halve the time of a fast download against small ones, for a little memory.
constexpr qint64 kReadBufferSize = 1024 * 1024;

UrlError describe(QNetworkReply::NetworkError error, const QString& detail) {
    using E = QNetworkReply::NetworkError;
    using C = UrlError::Code;
    switch (error) {
        case E::ConnectionRefusedError:
            return {C::cannotConnectToHost, "Could not connect to the server."};
        case E::HostNotFoundError:
            return {C::cannotFindHost, "A server with that host name could not be found."};
        // The session cancels a transfer itself only at its resource time-out; otherwise a
        // cancel is the idle time-out.
        case E::TimeoutError:
        case E::OperationCanceledError:
            return {C::timedOut, "The request timed out."};
        case E::RemoteHostClosedError:
            return {C::networkConnectionLost, "The network connection was lost."};
        case E::NetworkSessionFailedError:
        case E::TemporaryNetworkFailureError:
        case E::BackgroundRequestNotAllowedError:
            return {C::notConnectedToInternet, "The Internet connection appears to be offline."};
        case E::SslHandshakeFailedError:
            return {C::secureConnectionFailed, "A secure connection to the server could not be made."};
        case E::TooManyRedirectsError:
            return {C::httpTooManyRedirects, "The server redirected too many times."};
        case E::InsecureRedirectError:
            return {C::unsupportedURL, "The server redirected to a less secure address."};
        case E::ProtocolUnknownError:
            return {C::unsupportedURL, "The URL is not supported."};
        default:
            return {C::unknown, "The network request could not be completed (" + detail.toStdString() + ")."};
    }
}

// Errors that Qt raises for a whole response with an HTTP error status: for the session
// these are answers, not failures.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || code == QNetworkReply::ProtocolInvalidOperationError ||
           (code >= 401 && code <= 499);
}

std::optional<UrlError> transportError(const QNetworkReply& reply) {
    if (reply.error() == QNetworkReply::NoError) return std::nullopt;
    const bool answered = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (answered && isHttpStatusError(reply.error())) return std::nullopt;
    return describe(reply.error(), reply.errorString());
}

UrlResponse responseOf(const QNetworkReply& reply) {
    UrlResponse response;
    response.url = reply.url().toString(QUrl::FullyEncoded).toStdString();
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) response.statusCode = status.toInt();
    const QByteArray type = reply.rawHeader("Content-Type");
    if (!type.isEmpty()) response.mimeType = type.split(';').front().trimmed().toLower().toStdString();
    response.expectedContentLength = announcedBodyLength(reply);
    return response;
}

UrlError tooLong(std::int64_t limit) {
    return {UrlError::Code::dataLengthExceedsMaximum,
            "The resource is longer than the " + std::to_string(limit) + " bytes allowed."};
}

UrlError cannotDecode() {
    return {UrlError::Code::cannotDecodeContentData, "The downloaded data could not be decoded."};
}

UrlError cannotWrite(int error) {
    return {UrlError::Code::cannotWriteToFile,
            std::string("The downloaded data could not be written: ") + ::strerror(error) + "."};
}

// One running transfer: the download's temporary file or a data task's body.
struct Transfer {
    std::shared_ptr<UrlSessionTask> task;
    QPointer<QNetworkReply> reply;
    core::FileDescriptor fd;
    std::string path;
    // Undoes a Content-Encoding that the server applied although we asked for none.
    std::unique_ptr<ContentDecoder> decoder;
    bool started = false;  // the first bytes of the body have come
    std::int64_t written = 0;
    std::int64_t expected = -1;
    std::optional<UrlError> writeError;
    QByteArray data;
    UrlSession::DataCompletion completion;
    core::MainQueue::Delay resourceTimeOut;

    // However the transfer ended, its time-out would otherwise wait out its seven days.
    ~Transfer() {
        resourceTimeOut.cancel();
        discardFile();
    }
    void discardFile() {
        fd.reset();
        if (!path.empty()) ::unlink(path.c_str());
        path.clear();
    }
};

// Lets work from other threads reach the session's queue for as long as the session lives.
struct QueueLink {
    explicit QueueLink(core::SerialQueue* queue) : queue(queue) {}
    std::mutex mutex;
    core::SerialQueue* queue;  // none once the session goes

    void async(std::function<void()> work) {
        std::lock_guard lock(mutex);
        if (queue != nullptr) queue->async(std::move(work));
    }
    void cut() {
        std::lock_guard lock(mutex);
        queue = nullptr;
    }
};

}  // namespace

void UrlSessionTask::resume() {
    if (resumed.exchange(true)) return;
    start(shared_from_this());
}

struct UrlSession::State {
    UrlSessionConfiguration configuration;
    UrlSessionDownloadDelegate* delegate = nullptr;
    std::unique_ptr<core::SerialQueue> queue = std::make_unique<core::SerialQueue>("url-session");
    std::shared_ptr<QueueLink> link = std::make_shared<QueueLink>(queue.get());
    QNetworkAccessManager* manager = nullptr;  // made and used on the queue
    std::atomic<std::uint64_t> nextIdentifier{1};
    // Set when the session starts to go. What the transfers had queued by then still runs on
    // the queue, but tells no one; a delivery holds the lock, so closing waits for one under way.
    std::mutex deliveryMutex;
    std::atomic<bool> closed{false};

    void close() {
        link->cut();
        std::lock_guard lock(deliveryMutex);
        closed = true;
    }

    // Queue only.
    template <class Call>
    void deliver(Call&& call) {
        std::lock_guard lock(deliveryMutex);
        if (!closed) call();
    }

    QNetworkAccessManager& network() {
        if (manager == nullptr) {
            manager = new QNetworkAccessManager(queue->context());
            manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
            manager->setTransferTimeout(static_cast<int>(configuration.timeoutIntervalForRequest * 1000));
        }
        return *manager;
    }

    // Only http and https: a backend's URL never reads local files.
    static std::optional<QUrl> webUrl(const std::string& text) {
        QUrl url(QString::fromStdString(text), QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty())
            return std::nullopt;
        return url;
    }

    // The resource time-out runs on the platform's clock, which tests move by hand; it cancels
    // a transfer still under way, which reads as a time-out.
    void startResourceTimeOut(const std::shared_ptr<Transfer>& transfer) {
        transfer->resourceTimeOut = core::MainQueue::after(
            configuration.timeoutIntervalForResource, [link = std::weak_ptr(link), transfer = std::weak_ptr(transfer)] {
                const auto session = link.lock();
                if (!session) return;
                session->async([transfer] {
                    const auto running = transfer.lock();
                    if (running && running->reply && !running->reply->isFinished()) running->reply->abort();
                });
            });
    }

    QNetworkReply* get(const QUrl& url, bool download) {
        QNetworkRequest request(url);
        // Qt inflates a compressed body into a buffer of its own, whatever the read buffer
        // size: a download asks for the plain bytes, which also turns that off.
        if (download) request.setRawHeader("Accept-Encoding", "identity");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        QNetworkReply* reply = network().get(request);
        reply->setReadBufferSize(kReadBufferSize);
        return reply;
    }

    void startDownload(const std::shared_ptr<UrlSessionTask>& task) {
        if (closed) return;
        const auto url = webUrl(task->url());
        if (!url) {
            deliver([&] { delegate->didComplete(*task, describe(QNetworkReply::ProtocolUnknownError, {})); });
            return;
        }
        // The request goes out first: the file is made while it travels, before any bytes can
        // come (they are read on this queue), rather than delaying every download by it.
        QNetworkReply* reply = get(*url, true);
        auto transfer = std::make_shared<Transfer>();
        transfer->task = task;
        transfer->reply = reply;
        std::string name = core::Paths::temporaryDirectory() + "download-XXXXXX";
        transfer->fd.reset(::mkostemp(name.data(), O_CLOEXEC));
        if (!transfer->fd) {
            const int error = errno;
            reply->abort();
            reply->deleteLater();
            deliver([&] { delegate->didComplete(*task, cannotWrite(error)); });
            return;
        }
        transfer->path = name;
        QObject::connect(reply, &QNetworkReply::readyRead, queue->context(),
                         [this, reply, transfer] { writeAvailable(*reply, *transfer); });
        QObject::connect(reply, &QNetworkReply::finished, queue->context(), [this, reply, transfer] {
            writeAvailable(*reply, *transfer);
            finishDownload(*reply, *transfer);
            reply->deleteLater();
        });
        startResourceTimeOut(transfer);
    }

    void writeAvailable(QNetworkReply& reply, Transfer& transfer) {
        if (closed) return;
        while (reply.bytesAvailable() > 0) {
            const QByteArray chunk = reply.read(kReadBufferSize);
            if (transfer.writeError || !transfer.fd) continue;  // a failed file takes nothing more
            if (!transfer.started) {
                transfer.started = true;
                transfer.expected = announcedBodyLength(reply);
                transfer.decoder = ContentDecoder::forEncoding(reply.rawHeader("Content-Encoding"));
            }
            const std::string_view bytes(chunk.constData(), static_cast<std::size_t>(chunk.size()));
            const auto write = [&](std::string_view plain) { return writePiece(transfer, plain); };
            const bool kept = transfer.decoder ? transfer.decoder->decode(bytes, write) : write(bytes);
            if (!kept) {
                if (!transfer.writeError) transfer.writeError = cannotDecode();
                reply.abort();
                return;
            }
        }
    }

    bool writePiece(Transfer& transfer, std::string_view piece) {
        for (std::size_t done = 0; done < piece.size();) {
            const ssize_t count = ::write(transfer.fd.get(), piece.data() + done, piece.size() - done);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) {
                transfer.writeError = cannotWrite(errno);
                return false;
            }
            done += static_cast<std::size_t>(count);
        }
        const auto size = static_cast<std::int64_t>(piece.size());
        transfer.written += size;
        deliver([&] {
            delegate->didReceiveData(*transfer.task, piece);
            delegate->didWriteData(*transfer.task, size, transfer.written, transfer.expected);
        });
        return true;
    }

    void finishDownload(QNetworkReply& reply, Transfer& transfer) {
        if (closed) return;
        std::optional<UrlError> error = transfer.writeError ? transfer.writeError : transportError(reply);
        // A compressed body cut off inside its stream is not the whole body.
        if (!error && transfer.decoder && !transfer.decoder->isComplete()) error = cannotDecode();
        // Qt now and then ends a reply whose connection dropped mid-body as if it were whole.
        const std::int64_t announced = transfer.started ? transfer.expected : announcedBodyLength(reply);
        if (!error && !transfer.decoder && announced >= 0 && transfer.written < announced)
            error = describe(QNetworkReply::RemoteHostClosedError, {});
        if (const int closed = transfer.fd.close(); !error && closed != 0) error = cannotWrite(closed);
        if (error) {
            transfer.discardFile();
            deliver([&] { delegate->didComplete(*transfer.task, error); });
            return;
        }
        deliver([&] { delegate->didFinishDownloading(*transfer.task, transfer.path); });
        transfer.discardFile();
        deliver([&] { delegate->didComplete(*transfer.task, std::nullopt); });
    }

    void startData(const std::shared_ptr<UrlSessionTask>& task, DataCompletion completion) {
        if (closed) return;
        const auto url = webUrl(task->url());
        if (!url) {
            deliver([&] { completion(std::nullopt, std::nullopt, describe(QNetworkReply::ProtocolUnknownError, {})); });
            return;
        }
        auto transfer = std::make_shared<Transfer>();
        transfer->task = task;
        transfer->completion = std::move(completion);
        QNetworkReply* reply = get(*url, false);
        transfer->reply = reply;
        const std::int64_t limit = configuration.maximumDataTaskBytes;
        const auto take = [reply, transfer, limit] {
            // A time-out aborts the reply, which closes it; reading it then would make Qt warn.
            if (transfer->writeError || !reply->isOpen()) return;
            transfer->data += reply->readAll();
            if (transfer->data.size() <= limit) return;
            transfer->writeError = tooLong(limit);
            transfer->data = QByteArray();
            reply->abort();
        };
        QObject::connect(reply, &QNetworkReply::readyRead, queue->context(), take);
        QObject::connect(reply, &QNetworkReply::finished, queue->context(), [this, reply, transfer, take] {
            reply->deleteLater();
            if (closed) return;
            take();
            const auto response = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
                                      ? std::optional(responseOf(*reply))
                                      : std::nullopt;
            deliver([&] {
                if (transfer->writeError) {
                    transfer->completion(std::nullopt, response, transfer->writeError);
                } else if (auto error = transportError(*reply)) {
                    transfer->completion(std::nullopt, response, error);
                } else if (isCutShort(*reply, transfer->data.size())) {
                    transfer->completion(std::nullopt, response, describe(QNetworkReply::RemoteHostClosedError, {}));
                } else {
                    transfer->completion(transfer->data.toStdString(), response, std::nullopt);
                }
            });
        });
        startResourceTimeOut(transfer);
    }
};

UrlSession::UrlSession(UrlSessionConfiguration configuration, UrlSessionDownloadDelegate* delegate)
    : state(std::make_unique<State>()) {
    state->configuration = configuration;
    state->delegate = delegate;
}

UrlSession::~UrlSession() {
    state->close();
    // Replies belong to the queue's thread, so they go there, after the work queued before;
    // each takes its transfer, and so a download's temporary file, with it.
    state->queue->async([state = state.get()] {
        delete state->manager;
        state->manager = nullptr;
    });
    state->queue.reset();
}

UrlSessionConfiguration UrlSessionConfiguration::defaultSessionConfiguration() {
    UrlSessionConfiguration configuration;
    const auto& limit = core::Settings::shared().value("maxDataTaskBytes");
    if (limit.is_number_unsigned()) configuration.maximumDataTaskBytes = limit.get<std::int64_t>();
    return configuration;
}

UrlSession& UrlSession::shared() {
    static auto* session = new UrlSession(UrlSessionConfiguration::defaultSessionConfiguration(), nullptr);
    return *session;
}

std::shared_ptr<UrlSessionTask> UrlSession::downloadTask(const core::Url& url) {
    auto* session = state.get();
    return std::shared_ptr<UrlSessionTask>(
        new UrlSessionTask(state->nextIdentifier++, url.text(), [session](std::shared_ptr<UrlSessionTask> task) {
            session->queue->async([session, task] { session->startDownload(task); });
        }));
}

std::shared_ptr<UrlSessionTask> UrlSession::dataTask(const core::Url& url, DataCompletion completion) {
    auto* session = state.get();
    return std::shared_ptr<UrlSessionTask>(new UrlSessionTask(
        state->nextIdentifier++, url.text(),
        [session, completion = std::move(completion)](std::shared_ptr<UrlSessionTask> task) {
            session->queue->async([session, task, completion] { session->startData(task, completion); });
        }));
}

core::SerialQueue& UrlSession::delegateQueue() const { return *state->queue; }

}  // namespace net
