#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cassert>
#include <memory>
#include <string>

#include "platform/core/MainQueue.h"
#include "platform/core/Settings.h"
#include "platform/net/BodyLength.h"

namespace net {

namespace {

constexpr int kTransferTimeoutMilliseconds = 60'000;
// Qt holds at most this much of a body in memory before we take it; the rest waits in the socket.
constexpr qint64 kReadBufferSize = 64 * 1024;
constexpr qint64 kDefaultMaximumBodyBytes = 16 << 20;

// The longest reply body taken (the setting "maxJsonReplyBytes"); a longer one fails the call
// as a read that failed, and the part received is dropped.
qint64 maximumBodyBytes() {
    static const qint64 limit = [] {
        const auto& value = core::Settings::shared().value("maxJsonReplyBytes");
        return value.is_number_unsigned() ? value.get<qint64>() : kDefaultMaximumBodyBytes;
    }();
    return limit;
}

// Made on first use; owned by the application so that its transfer thread ends with it.
QNetworkAccessManager& manager() {
    static QPointer<QNetworkAccessManager> made;
    if (made.isNull()) {
        made = new QNetworkAccessManager(QCoreApplication::instance());
        made->setTransferTimeout(kTransferTimeoutMilliseconds);
        made->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *made;
}

// application/x-www-form-urlencoded. '~' stays as is: URL normalisation would restore it anyway.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& parameters) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto append = [](std::string& out, const std::string& text) {
        for (const unsigned char c : text) {
            const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '*' || c == '-' || c == '.' || c == '_' || c == '~';
            if (safe) {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 0x0F];
            }
        }
    };
    std::string encoded;
    for (const auto& [name, value] : parameters) {
        if (!encoded.empty()) encoded += '&';
        append(encoded, name);
        encoded += '=';
        append(encoded, value);
    }
    return encoded;
}

// Qt accepts IRIs; a URL text here must be plain printable ASCII as RFC 3986 has it.
bool isPlainAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::optional<QUrl> requestUrl(const HttpRequest& request, std::string& why) {
    if (!isPlainAscii(request.url)) {
        why = "URL holds characters outside printable ASCII";
        return std::nullopt;
    }
    QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid()) {
        why = url.errorString().toStdString();
        if (why.empty()) why = "URL does not parse";
        return std::nullopt;
    }
    if ((url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty()) {
        why = "URL is not an http or https address with a host";
        return std::nullopt;
    }
    if (request.method == "GET" && !request.queryParameters.empty()) {
        QString query = url.query(QUrl::FullyEncoded);
        if (!query.isEmpty()) query += '&';
        query += QString::fromStdString(formEncode(request.queryParameters));
        url.setQuery(query, QUrl::StrictMode);
    }
    return url;
}

// Errors that Qt derives from an HTTP status the server sent, as opposed to transfer failures.
bool isStatusError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299 && error != QNetworkReply::ContentReSendError) ||
           error == QNetworkReply::ProtocolInvalidOperationError || (code >= 401 && code <= 499);
}

std::optional<std::string> mediaTypeOf(const QByteArray& contentType) {
    const qsizetype end = contentType.indexOf(';');
    const QByteArray type = (end < 0 ? contentType : contentType.left(end)).trimmed().toLower();
    if (type.isEmpty()) return std::nullopt;
    return type.toStdString();
}

// The body as it arrives, cut off (and the transfer with it) once it is longer than allowed.
struct BodyReader {
    QByteArray body;
    bool tooLong = false;

    void take(QNetworkReply& reply) {
        // A time-out aborts the reply, which closes it; reading it then would make Qt warn.
        if (tooLong || !reply.isOpen()) return;
        body += reply.readAll();
        if (body.size() <= maximumBodyBytes()) return;
        tooLong = true;
        body = QByteArray();
        reply.abort();
    }
};

HttpReply replyFrom(QNetworkReply& reply, const BodyReader& reader) {
    HttpReply result;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) result.statusCode = status.toInt();
    if (reply.hasRawHeader("Content-Type")) result.mediaType = mediaTypeOf(reply.rawHeader("Content-Type"));
    if (!reader.body.isEmpty()) result.body = reader.body.toStdString();

    const bool qtFailed = reply.error() != QNetworkReply::NoError && !isStatusError(reply.error());
    const bool cutShort = !reader.tooLong && !qtFailed && isCutShort(reply, reader.body.size());
    const bool transferFailed = reader.tooLong || qtFailed || cutShort;
    if (reader.tooLong) {
        result.transportError = "the reply is longer than " + std::to_string(maximumBodyBytes()) + " bytes";
    } else if (cutShort) {
        result.transportError = "the connection closed before the whole body arrived";
    } else if (transferFailed) {
        result.transportError = reply.errorString().toStdString();
    }

    const bool statusOk = result.statusCode && *result.statusCode >= 200 && *result.statusCode <= 299;
    const bool typeOk = !result.body || result.mediaType == "application/json";
    result.accepted = statusOk && !transferFailed && typeOk;
    return result;
}

}  // namespace

HttpClient& HttpClient::shared() {
    static auto* client = new HttpClient();
    return *client;
}

void HttpClient::send(HttpRequest request, std::function<void(HttpReply)> completion) {
    assert(core::MainQueue::isMainThread());
    std::string why;
    const std::optional<QUrl> url = requestUrl(request, why);
    if (!url || (request.method != "GET" && request.method != "POST")) {
        HttpReply failed;
        failed.transportError = url ? "unsupported method " + request.method : why;
        core::MainQueue::async([completion = std::move(completion), failed = std::move(failed)]() mutable {
            completion(std::move(failed));
        });
        return;
    }

    QNetworkRequest networkRequest(*url);
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    // Nothing kept between calls: no cache (the manager has none, so no cache headers are
    // needed to bypass one) and no cookies.
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The body limit above bounds what a compressed reply may grow to; Qt's own ratio check
    // instead stalls a well-compressed reply without a word, so it is off.
    networkRequest.setDecompressedSafetyCheckThreshold(-1);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QNetworkReply* reply = request.method == "GET"
                               ? manager().get(networkRequest)
                               : manager().post(networkRequest, QByteArray::fromStdString(request.body.value_or("")));
    reply->setReadBufferSize(kReadBufferSize);
    auto reader = std::make_shared<BodyReader>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, reader] { reader->take(*reply); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, reader, completion = std::move(completion)]() mutable {
        reader->take(*reply);
        HttpReply result = replyFrom(*reply, *reader);
        reply->deleteLater();
        core::MainQueue::async([completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    });
}

}  // namespace net
