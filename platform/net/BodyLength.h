#pragma once

#include <cstdint>

class QNetworkReply;

namespace net {

// The body length the server announced for the final response, -1 when it announced none
// or the body is compressed (the announced length is not that of the plain bytes). After a
// followed redirect Qt joins each response's Content-Length ("0, 1000"): the last one counts.
std::int64_t announcedBodyLength(const QNetworkReply& reply);

// Qt may take a connection closed mid-body for the end of the body and report no error, when
// it sees the close before it reads the last bytes: a body shorter than announced is cut short.
bool isCutShort(const QNetworkReply& reply, std::int64_t receivedBytes);

}  // namespace net
