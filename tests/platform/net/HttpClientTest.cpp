/*
 * Sends requests through the shared HTTP client, mostly to a local backend, and checks how a reply
 * reports acceptance, status, media type, body and transport error. The helpers stack: `get` and
 * `request` build a request, `start` hands it to the client and returns a shared Outcome, and
 * `send` turns the run loop until the completion has filled that Outcome. The completion arrives
 * on the main queue, so a test that blocked its thread without turning the loop would not see it.
 */
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QHostAddress>
#include <QTcpServer>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/MainQueue.h"
#include "platform/core/testing/RunLoop.h"
#include "tests/support/LocalBackend.h"

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;
using core::testing::RunLoop;

// GET requests carry the Content-Type too, although they have no body; the test of exact header
// names counts on it.
const Headers kJsonHeaders = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};

// Owned jointly by the test and the completion, so a completion that comes after the test gave up
// waiting still writes into live memory. A count rather than a flag makes a second completion
// visible as 2, and `onMainThread` can only go from true to false, so one call on another thread
// is not forgotten.
struct Outcome {
    net::HttpReply reply;
    int completions = 0;
    bool onMainThread = true;
};

// Starts the request and returns its outcome cell; the completion fills it on the main queue.
std::shared_ptr<Outcome> start(net::HttpRequest request) {
    auto outcome = std::make_shared<Outcome>();
    net::HttpClient::shared().send(std::move(request), [outcome](net::HttpReply reply) {
        ++outcome->completions;
        outcome->onMainThread = outcome->onMainThread && core::MainQueue::isMainThread();
        outcome->reply = std::move(reply);
    });
    // Checked before the loop turns again: the completion must wait for the queue even when the
    // URL is unusable and the outcome could be known at once.
    EXPECT_EQ(outcome->completions, 0) << "the completion ran inside send";
    return outcome;
}

// Sends the request and waits for its completion, which must come once, on the main thread.
net::HttpReply send(net::HttpRequest request) {
    const auto outcome = start(std::move(request));
    // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. If the
    // wait gives up, the caller gets a default reply and the count below fails too.
    EXPECT_TRUE(RunLoop::current().waitUntil([&] { return outcome->completions > 0; }, 30.0));
    // The wait stops at the first completion. Running until idle gives a second one that is
    // already queued the chance to raise the count.
    RunLoop::current().runUntilIdle();
    EXPECT_EQ(outcome->completions, 1);
    EXPECT_TRUE(outcome->onMainThread);
    return outcome->reply;
}

// A body left out is nullopt, which is a different value from an empty string.
net::HttpRequest request(std::string method, std::string url, Headers headers, Headers queryParameters = {},
                         std::optional<std::string> body = {}) {
    return {std::move(method), std::move(url), std::move(headers), std::move(queryParameters), std::move(body)};
}

net::HttpRequest get(std::string url, Headers queryParameters = {}) {
    return request("GET", std::move(url), kJsonHeaders, std::move(queryParameters));
}

TEST(HttpClient, ValidatesStatusThenMediaType) {
    // `none` wants no body at all, `exactly` compares the bytes with `bodyText`, and `some` only
    // wants a body to be there, for pages whose text belongs to the backend.
    enum class Body { none, exactly, some };
    struct Case {
        const char* what;
        std::string path;
        Headers query;
        std::optional<int> status;
        std::optional<std::string> mediaType;
        Body body;
        std::string bodyText;
        bool accepted;
    };
    // A media type is demanded only where there is a body: `{}` without a Content-Type is refused,
    // while a 200 with neither is accepted. The type is compared without parameters or case, so
    // `Application/JSON` is reported as `application/json`. A refused reply still keeps its
    // status, type and raw bytes, as the 500 with the bytes FF FE FD shows.
    const Case cases[] = {
        {"JSON", "/fault/status/200", {{"type", "application/json"}, {"body", R"({"a":1})"}},
         200, "application/json", Body::exactly, R"({"a":1})", true},
        {"JSON with a charset", "/fault/status/200", {{"type", "application/json; charset=utf-8"}, {"body", "{}"}},
         200, "application/json", Body::exactly, "{}", true},
        {"JSON in capitals", "/fault/status/201", {{"type", "Application/JSON"}, {"body", "[]"}},
         201, "application/json", Body::exactly, "[]", true},
        {"500 with a text body", "/fault/status/500", {{"type", "text/plain"}, {"body", "boom"}},
         500, "text/plain", Body::exactly, "boom", false},
        {"404 without a body", "/fault/status/404", {}, 404, std::nullopt, Body::none, "", false},
        {"a body that is not UTF-8", "/fault/invalid-utf8", {{"status", "500"}, {"type", "application/json"}},
         500, "application/json", Body::exactly, "\xff\xfe\xfd", false},
        {"an HTML page", "/fault/html", {}, 200, "text/html", Body::some, "", false},
        {"a body without a Content-Type", "/fault/status/200", {{"body", "{}"}},
         200, std::nullopt, Body::exactly, "{}", false},
        {"200 without a body", "/fault/status/200", {}, 200, std::nullopt, Body::none, "", true},
        {"a redirect, followed", "/fault/redirect", {{"to", "/fault/echo"}}, 200, "application/json", Body::some, "",
         true},
    };
    testsupport::LocalBackend backend;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reply = send(get(backend.url(c.path), c.query));
        EXPECT_EQ(reply.accepted, c.accepted);
        EXPECT_EQ(reply.statusCode, c.status);
        EXPECT_EQ(reply.mediaType, c.mediaType);
        // An empty body is reported as nullopt, not as an empty string.
        EXPECT_EQ(reply.body.has_value(), c.body != Body::none);
        if (c.body == Body::exactly) {
            EXPECT_EQ(reply.body, c.bodyText);
        }
        // A refusal over status or type is no transport error, so this stays empty even for the
        // 500.
        EXPECT_EQ(reply.transportError, "");
    }
}

TEST(HttpClient, KeepsWhatArrivedOfABodyCutShort) {
    testsupport::LocalBackend backend;
    // The status line arrives before the connection breaks, so the reply has both a 200 and a
    // partial body; only `transportError` tells that the body is incomplete.
    const auto reply = send(get(backend.url("/fault/drop"), {{"bytes", "200000"}}));
    EXPECT_FALSE(reply.accepted);
    EXPECT_EQ(reply.statusCode, 200);
    ASSERT_TRUE(reply.body.has_value());
    // Only the upper bound is fixed, since the test does not settle how many bytes get through
    // before the break.
    EXPECT_LT(reply.body->size(), 200000u);
    EXPECT_NE(reply.transportError, "");
}

TEST(HttpClient, SendsHeadersQueryAndBodyAsGiven) {
    struct Case {
        const char* what;
        net::HttpRequest request;
        std::string query;
        std::string body;
    };
    testsupport::LocalBackend backend;
    const Headers headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"},
                             {"X-Trace", "a b;c=d"}};
    const std::string post = R"({"inputText":"https://example.com/p?id=1&x=é","token":"aBc"})";
    // Parameters are form-encoded and joined to the URL's own query, which stays as written. In `a
    // b&c=d/é~*` the space becomes `+`, the characters `&`, `=` and `/` become %26, %3D and %2F, é
    // becomes its two UTF-8 bytes %C3%A9, and `~*` stays. An empty value keeps its `=`, and the
    // plus in `1+1` becomes %2B because a bare one would read as a space.
    const Case cases[] = {
        {"GET with parameters after a query of its own",
         request("GET", backend.url("/fault/echo?authKey=a-b_c.d~"), headers,
                 {{"q", "a b&c=d/é~*"}, {"empty", ""}, {"plus", "1+1"}}),
         "authKey=a-b_c.d~&q=a+b%26c%3Dd%2F%C3%A9~*&empty=&plus=1%2B1", ""},
        {"GET without parameters keeps the URL",
         request("GET", backend.url("/fault/echo?authKey=Zz-09_.~"), headers),
         "authKey=Zz-09_.~", ""},
        {"POST sends the body bytes",
         request("POST", backend.url("/fault/echo"), headers, {}, post), "", post},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto reply = send(c.request);
        ASSERT_TRUE(reply.accepted);
        const auto echo = nlohmann::json::parse(*reply.body);
        EXPECT_EQ(echo["method"], c.request.method);
        EXPECT_EQ(echo["path"], "/fault/echo");
        EXPECT_EQ(echo["query"], c.query);
        EXPECT_EQ(echo["body"], c.body);
        // `value` falls back to an empty string, so a header that did not arrive fails the
        // comparison with its name instead of throwing.
        for (const auto& [name, value] : headers) EXPECT_EQ(echo["headers"].value(name, ""), value) << name;
        EXPECT_FALSE(echo["headers"].contains("Cookie"));
    }
}

// Qt adds the transfer's own headers; nothing else is sent, nothing about a cache above all.
TEST(HttpClient, SendsNoHeaderItWasNotAskedFor) {
    testsupport::LocalBackend backend;
    const std::vector<std::string> transport = {"Accept-Encoding", "Accept-Language", "Connection", "Host",
                                                "User-Agent"};
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "POST" : "GET");
        const auto reply = send(post ? request("POST", backend.url("/fault/echo"), kJsonHeaders, {}, "{}")
                                     : get(backend.url("/fault/echo")));
        ASSERT_TRUE(reply.accepted);
        std::vector<std::string> names;
        const auto echo = nlohmann::json::parse(*reply.body);
        // The two sorted lists are compared whole, so a header too many fails just as a missing
        // one does.
        for (const auto& [name, value] : echo["headers"].items()) names.push_back(name);
        std::vector<std::string> expected = transport;
        expected.insert(expected.end(), {"Accept", "Content-Type"});
        if (post) expected.push_back("Content-Length");
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

// A body that never ends is cut off at the limit: the call fails as a failed read, keeping
// the status and nothing of the body.
TEST(HttpClient, AReplyLongerThanTheLimitFailsWithoutItsBody) {
    testsupport::LocalBackend backend;
    // The limit is 16 × 1024 × 1024 = 16777216 bytes. The first body passes it by 222784; the
    // second has no end, so the call can finish only if the client itself stops reading.
    for (const char* route : {"/fault/bytes?bytes=17000000", "/fault/endless?type=application/json"}) {
        SCOPED_TRACE(route);
        const auto reply = send(get(backend.url(route)));
        EXPECT_FALSE(reply.accepted);
        EXPECT_EQ(reply.statusCode, 200);
        EXPECT_FALSE(reply.body.has_value());
        EXPECT_EQ(reply.transportError, "the reply is longer than 16777216 bytes");
    }
    // A body of exactly the limit still arrives whole, so the bound is inclusive.
    const auto within = send(get(backend.url("/fault/bytes?bytes=16777216")));
    ASSERT_TRUE(within.body.has_value());
    EXPECT_EQ(within.body->size(), 16777216u);
}

TEST(HttpClient, EndsWithoutResponseWhenNoneArrives) {
    // Listening without a port number takes a free one. The number is read before closing, because
    // a closed server reports port 0, and afterwards nothing listens there, so the connection is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const auto port = closed.serverPort();
    closed.close();

    const std::string cases[] = {
        "http://127.0.0.1:" + std::to_string(port) + "/fault/echo",  // refused
        "",
        "not a url",
        "/api/orvel/getHomeResponse",
        "ftp://127.0.0.1/file",
        "http:///no-host",
        "http://127.0.0.1/a b",
        "http://127.0.0.1/caf\xc3\xa9",
        "http://127.0.0.1/%zz",
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        // The parameter shows that adding a query does not turn an unusable URL into a usable one.
        const auto reply = send(get(url, {{"q", "1"}}));
        EXPECT_FALSE(reply.accepted);
        // No status at all is what tells a call without a response from one whose response was
        // refused.
        EXPECT_EQ(reply.statusCode, std::nullopt);
        EXPECT_EQ(reply.body, std::nullopt);
        EXPECT_NE(reply.transportError, "");
    }
}

TEST(HttpClient, CompletesEveryCallOnceOnTheMainQueue) {
    testsupport::LocalBackend backend;
    std::vector<std::shared_ptr<Outcome>> outcomes;
    // Twelve calls are under way together, four of each kind: accepted, refused by status and
    // never sent to a server.
    for (int i = 0; i < 4; ++i) {
        outcomes.push_back(start(get(backend.url("/fault/echo"))));
        outcomes.push_back(start(get(backend.url("/fault/status/503"))));
        outcomes.push_back(start(get("not a url")));
    }
    const auto allDone = [&] {
        // Tests for more than zero, not for one, so that a call completing twice fails the count
        // below instead of stalling the wait.
        return std::all_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o->completions > 0; });
    };
    ASSERT_TRUE(RunLoop::current().waitUntil(allDone, 30.0));
    RunLoop::current().runUntilIdle();
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome->completions, 1);
        EXPECT_TRUE(outcome->onMainThread);
    }
}

}  // namespace
