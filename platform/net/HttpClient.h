#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {

struct HttpRequest {
    std::string method;  // "GET" or "POST"
    std::string url;     // used as given
    std::vector<std::pair<std::string, std::string>> headers;
    // GET only: form-encoded into the query string; none leaves the URL unchanged.
    std::vector<std::pair<std::string, std::string>> queryParameters;
    std::optional<std::string> body;
};

// What came back. `accepted` holds when a response arrived whole with a status from 200 to 299
// and, when it has a body, a declared media type of application/json.
struct HttpReply {
    bool accepted = false;
    std::optional<int> statusCode;         // present exactly when an HTTP response arrived
    std::optional<std::string> mediaType;  // without parameters, lower case
    std::optional<std::string> body;       // present when body bytes arrived (never empty)
    std::string transportError;            // why the transfer failed (no response, or cut short), for logs
};

// JSON calls over HTTP(S) with the session defaults: 60 s idle time-out, redirects followed
// unless less safe, TLS verified against the system store, no cache and no retries. A body
// longer than the setting "maxJsonReplyBytes" (16 MB) ends the transfer without a body.
// Main thread only; the completion runs later on the main queue, exactly once.
class HttpClient {
public:
    static HttpClient& shared();
    // Starts the transfer and returns at once; a URL that does not parse strictly or is not
    // http(s) ends with no response and `transportError` saying why.
    void send(HttpRequest request, std::function<void(HttpReply)> completion);
};

}  // namespace net
