#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cassert>

#include "platform/core/MainQueue.h"

namespace net {

namespace {

constexpr int kTransferTimeoutMilliseconds = 60'000;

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

HttpReply replyFrom(QNetworkReply& reply) {
    HttpReply result;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) result.statusCode = status.toInt();
    if (reply.hasRawHeader("Content-Type")) result.mediaType = mediaTypeOf(reply.rawHeader("Content-Type"));
    // A time-out aborts the reply, which closes it; reading it then would make Qt warn.
    const QByteArray body = reply.isOpen() ? reply.readAll() : QByteArray();
    if (!body.isEmpty()) result.body = body.toStdString();

    const bool transferFailed = reply.error() != QNetworkReply::NoError && !isStatusError(reply.error());
    if (transferFailed) result.transportError = reply.errorString().toStdString();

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
    // Always the network, and nothing kept between calls: no cache, no cookies.
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    networkRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QNetworkReply* reply = request.method == "GET"
                               ? manager().get(networkRequest)
                               : manager().post(networkRequest, QByteArray::fromStdString(request.body.value_or("")));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completion = std::move(completion)]() mutable {
        HttpReply result = replyFrom(*reply);
        reply->deleteLater();
        core::MainQueue::async([completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    });
}

}  // namespace net
