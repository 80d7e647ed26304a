/*
 * Reads the announced length from the reply's raw headers and compares it with the bytes received;
 * -1 stands for unknown and never counts as cut short.
 */
#include "platform/net/BodyLength.h"

#include <QNetworkReply>

namespace net {

std::int64_t announcedBodyLength(const QNetworkReply& reply) {
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") return -1;
    const QByteArray lengths = reply.rawHeader("Content-Length");
    if (lengths.isEmpty()) return -1;
    bool ok = false;
    // "0, 1000" gives 1000; text that is no number clears ok and gives -1.
    const qlonglong length = lengths.split(',').back().trimmed().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

bool isCutShort(const QNetworkReply& reply, std::int64_t receivedBytes) {
    const std::int64_t announced = announcedBodyLength(reply);
    return announced >= 0 && receivedBytes < announced;
}

}  // namespace net
