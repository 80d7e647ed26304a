/*
 * Runs the network manager against a real local backend and checks the result, the console lines
 * and the thread of each completion. Every request goes through one helper, which starts it, runs
 * the main queue until the completion arrives and hands the result back as a plain value. Fault
 * routes produce the failures, an echo route shows what was sent, and the API routes check keys
 * and tokens. The shared instance needs its settings file and environment variable in place before
 * its first use.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "app/backend/AuthKey.h"
#include "app/backend/NetworkManager.h"
#include "app/backend/Reachability.h"
#include "app/backend/auth/AuthTables.h"
#include "platform/core/Paths.h"
#include "platform/core/testing/ConsoleCapture.h"
#include "platform/core/testing/RunLoop.h"
#include "tests/support/LocalBackend.h"

using core::testing::RunLoop;
using testsupport::LocalBackend;

namespace {

// What the devserver's echo route saw.
struct EchoHeaders {
    std::optional<std::string> contentType;
    std::optional<std::string> accept;
    // The decoder finds members through this list: each entry ties a JSON key to the member it
    // fills. A member without an entry would stay empty.
    static constexpr auto fields = std::tuple{backend::field("Content-Type", &EchoHeaders::contentType),
                                              backend::field("Accept", &EchoHeaders::accept)};
};

struct Echo {
    // The members are optional, so a key missing from the reply differs from an empty string, and
    // comparing it with "" fails.
    std::optional<std::string> method;
    std::optional<std::string> path;
    std::optional<std::string> query;
    std::optional<EchoHeaders> headers;
    std::optional<std::string> body;
    static constexpr auto fields =
        std::tuple{backend::field("method", &Echo::method), backend::field("path", &Echo::path),
                   backend::field("query", &Echo::query), backend::field("headers", &Echo::headers),
                   backend::field("body", &Echo::body)};
};

// Starts a call and runs the main queue until its one completion, checking that it came
// on the main thread exactly once.
template <class Reply>
NetworkManager::Result<Reply> call(const std::function<void(NetworkManager::Completion<Reply>)>& start) {
    std::optional<NetworkManager::Result<Reply>> outcome;
    int completions = 0;
    // The callback writes to this function's locals by reference, so the function has to keep
    // running the loop until the completion has come.
    start([&](NetworkManager::Result<Reply> result) {
        EXPECT_TRUE(core::MainQueue::isMainThread());
        ++completions;
        outcome = std::move(result);
    });
    // The main queue has not run since the call started, so a result at this point could only come
    // from a completion made inside the call.
    EXPECT_FALSE(outcome.has_value()) << "the completion ran inside the call";
    EXPECT_TRUE(RunLoop::current().waitUntil([&] { return outcome.has_value(); }, 30));
    // Work still queued runs now, so that a second completion would be counted before the check.
    RunLoop::current().runUntilIdle();
    EXPECT_EQ(completions, 1);
    // Reached only when the wait ran out, which has already failed the test; the callers still get
    // a value to compare.
    if (!outcome) return tl::unexpected(NetworkError::unknown());
    return std::move(*outcome);
}

// Each lookup gets a newly made token, because the backend refuses one whose time is too old.
FacebookPostRequest lookupOf(std::string text) { return {std::move(text), Reachability::makeRequestToken()}; }

std::filesystem::path writeFile(const std::string& name, const std::string& text) {
    const auto file = core::Paths::home() / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed out and the file read.
    std::ofstream(file) << text;
    return file;
}

// A loopback port that refuses connections: bound, never listening, held for the test.
class ClosedPort {
public:
    ClosedPort() : socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        // The zeroed address leaves the port at 0, which makes the kernel pick a free one at bind;
        // getsockname then reads back which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
        // The port comes back in network byte order and has to be turned round before it is
        // written into a URL.
        port = ntohs(address.sin_port);
    }
    // Closing the socket frees the port for other programs, so the object must outlive every
    // request made to its address.
    ~ClosedPort() { ::close(socket); }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

private:
    int socket;
    int port = 0;
};

}  // namespace

// GoogleTest finds this printer through the namespace of the argument's type. NetworkError is
// global, so the function has to be outside the unnamed namespace above.
void PrintTo(const NetworkError& error, std::ostream* out) { *out << error.description(); }

TEST(NetworkManager, MapsEveryRoadToItsLinesAndResult) {
    struct Case {
        bool post;
        const char* path;
        std::vector<std::string> lines;
        std::optional<NetworkError> error;  // none: success
    };
    // Success needs a 200 status, a JSON content type and a body that decodes: {"status":1}
    // passes, while {} without a type and {"isR":"false"} with one do not. Every failure prints
    // its status. A body that is readable text is printed too and becomes a serverError, but an
    // empty or unreadable one gives unknown. The status counts before the body, so a 503 with {}
    // still fails.
    const Case cases[] = {
        {true, "/fault/status/200?type=application/json&body=%7B%22status%22%3A1%7D", {}, std::nullopt},
        {true, "/fault/status/500?type=text/plain&body=boom",
         {"⚠️ Status Code: 500", "⚠️ Error Response: boom"}, NetworkError::serverError("boom")},
        {true, "/fault/status/404", {"⚠️ Status Code: 404"}, NetworkError::unknown()},
        {false, "/fault/invalid-utf8?status=500&type=text/plain", {"⚠️ Status Code: 500"}, NetworkError::unknown()},
        {false, "/fault/invalid-utf8?type=application/json", {"⚠️ Status Code: 200"}, NetworkError::unknown()},
        {false, "/fault/status/200?type=text/html&body=%3Chtml%3Edown%3C/html%3E",
         {"⚠️ Status Code: 200", "⚠️ Error Response: <html>down</html>"}, NetworkError::serverError("<html>down</html>")},
        {false, "/fault/status/200?body=%7B%7D", {"⚠️ Status Code: 200", "⚠️ Error Response: {}"},
         NetworkError::serverError("{}")},
        {false, "/fault/status/200?type=application/json&body=%7B%22isR%22%3A%22false%22%7D",
         {"⚠️ Status Code: 200", "⚠️ Error Response: {\"isR\":\"false\"}"},
         NetworkError::serverError("{\"isR\":\"false\"}")},
        {true, "/fault/status/200?type=application/json&body=%5B%5D", {"⚠️ Status Code: 200", "⚠️ Error Response: []"},
         NetworkError::serverError("[]")},
        {false, "/fault/status/200?type=application/json", {"⚠️ Status Code: 200"}, NetworkError::unknown()},
        {true, "/fault/status/200", {"⚠️ Status Code: 200"}, NetworkError::unknown()},
        // The body is cut halfway: the bytes that came are not text.
        {false, "/fault/drop?bytes=4000", {"⚠️ Status Code: 200"}, NetworkError::unknown()},
        {false, "/fault/status/503?type=application/json&body=%7B%7D", {"⚠️ Status Code: 503", "⚠️ Error Response: {}"},
         NetworkError::serverError("{}")},
    };
    LocalBackend backend;
    NetworkManager manager(backend.baseUrl());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A new capture for each case keeps the lines of one request out of the next comparison.
        core::testing::ConsoleCapture console;
        std::optional<NetworkError> error;
        // The two branches decode different reply types, a lookup for POST and a configuration for
        // GET, and both must follow the same rules.
        if (c.post) {
            const auto result = call<HomeModel>([&](auto done) { manager.post(c.path, lookupOf("x"), done); });
            if (!result) error = result.error();
        } else {
            const auto result = call<AppConfig>([&](auto done) { manager.get<AppConfig>(c.path, {}, done); });
            if (!result) error = result.error();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(console.lines(), c.lines);
    }
}

TEST(NetworkManager, WithoutAResponsePrintsNothingAndFailsUnknown) {
    ClosedPort closed;
    // The first base is a valid address where the connection is refused; the other two are not
    // addresses at all. The caller sees no difference between them.
    const std::string bases[] = {closed.baseUrl(), "not a url", ""};
    for (const auto& base : bases) {
        SCOPED_TRACE(base);
        NetworkManager manager(base);
        core::testing::ConsoleCapture console;
        const auto status = call<AppConfig>([&](auto done) { manager.getStatus(done); });
        const auto lookup = call<HomeModel>([&](auto done) { manager.post("/getHomeResponse", lookupOf("x"), done); });
        EXPECT_EQ(status, tl::unexpected(NetworkError::unknown()));
        EXPECT_EQ(lookup, tl::unexpected(NetworkError::unknown()));
        EXPECT_TRUE(console.lines().empty());
    }
}

TEST(NetworkManager, SendsBothHeadersOnBothCalls) {
    LocalBackend backend;
    // The base address ends in a path of its own, so "/echo" has to be appended to it and not
    // replace it: the request arrives at "/fault/echo".
    NetworkManager manager(backend.url("/fault"));
    const auto got = call<Echo>([&](auto done) { manager.get<Echo>("/echo", {}, done); });
    // The reply type is named because a lookup would otherwise decode into HomeModel, which has
    // none of the echoed fields.
    const auto posted = call<Echo>([&](auto done) { manager.post<Echo>("/echo", {"", "t0k"}, done); });
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(posted.has_value());

    EXPECT_EQ(got->method, "GET");
    EXPECT_EQ(got->path, "/fault/echo");
    EXPECT_EQ(got->query, "");
    EXPECT_EQ(got->body, "");
    EXPECT_EQ(posted->method, "POST");
    EXPECT_EQ(posted->body, R"({"inputText":"","token":"t0k"})");
    // The content type is sent on the GET as well, although its body is empty.
    for (const auto* echo : {&*got, &*posted}) {
        ASSERT_TRUE(echo->headers.has_value());
        EXPECT_EQ(echo->headers->contentType, "application/json");
        EXPECT_EQ(echo->headers->accept, "application/json");
    }
}

// The devserver's routes match whole paths, so success also shows that the configuration URL is
// the base address, "/getStatusTVN?authKey=" and the key, with no slash doubled.
TEST(NetworkManager, TalksToTheBackendThroughTheSharedInstance) {
    const auto config = writeFile("config.json", R"({"isR":true,"maxLimit":3,"lastVersion":"9.9","extra":[1]})");
    // The order matters from here on: the settings file needs the address of a started backend,
    // the variable has to point to the written file, and only then may the shared manager be used
    // for the first time.
    LocalBackend backend(config);
    writeFile("settings.json", R"({"backendBaseURL":")" + backend.apiBaseUrl() + R"("})");
    ::setenv("KEEPSAKE_SETTINGS", (core::Paths::home() / "settings.json").c_str(), 1);
    auto& manager = NetworkManager::shared();
    EXPECT_EQ(manager.baseURL, backend.apiBaseUrl());
    EXPECT_EQ(&manager, &NetworkManager::shared());

    // The unlisted "extra" key in the file is ignored, and the fields the file leaves out stay
    // empty.
    AppConfig expected;
    expected.isR = true, expected.maxLimit = 3, expected.lastVersion = "9.9";
    core::testing::ConsoleCapture console;
    EXPECT_EQ(call<AppConfig>([&](auto done) { manager.getStatus(done); }), expected);

    const auto lookup =
        call<HomeModel>([&](auto done) { manager.post("/getHomeResponse", lookupOf("https://example.com/p/1"), done); });
    ASSERT_TRUE(lookup.has_value());
    // Both levels are optional and have to be checked before the size is read through them.
    ASSERT_TRUE(lookup->postResponse && lookup->postResponse->allMedia);
    EXPECT_EQ(lookup->postResponse->allMedia->size(), 3u);
    // The capture has been open since before the first request, so this covers both: a successful
    // call prints nothing.
    EXPECT_TRUE(console.lines().empty());
}

TEST(NetworkManager, BackendRefusesATamperedOrStaleTokenAndAWrongKey) {
    LocalBackend backend;
    NetworkManager manager(backend.apiBaseUrl());
    const auto& tables = auth::tokenTables();

    // Starts from a valid token and changes a single character, so the refusal can have no other
    // cause.
    std::string tampered = Reachability::makeRequestToken();
    // A letter that hides no digit, where the first position is written.
    tampered[tables.slots.front()] = 'A';
    // If "A" stood for a digit, the changed token might still name a position, and the case would
    // prove nothing.
    for (const auto& [digit, image] : tables.positionDigits) ASSERT_NE(image, 'A');

    std::vector<int> positions;
    // Takes consecutive positions from the first permitted one, 13 with the built-in tables, so
    // they are distinct and there is one for each digit of the time below.
    for (int p = tables.firstPosition; static_cast<int>(positions.size()) < tables.positionCount; ++p)
        positions.push_back(p);
    // This token is well formed and differs from a good one only in its time, which lies in
    // September 2001. The position block comes first, as in a real token.
    const std::string stale = Reachability::makePositionBlock(positions, tables.slots) +
                              Reachability::makeTimeBlock("1000000000000", positions);

    // The newline belongs to the reply's body and is kept both in the error and in the printed
    // line.
    const std::string refused = "Forbidden: invalid or expired token\n";
    for (const auto& token : {tampered, stale}) {
        core::testing::ConsoleCapture console;
        const auto result = call<HomeModel>([&](auto done) { manager.post("/getHomeResponse", {"x", token}, done); });
        EXPECT_EQ(result, tl::unexpected(NetworkError::serverError(refused)));
        EXPECT_EQ(console.lines(), (std::vector<std::string>{"⚠️ Status Code: 403", "⚠️ Error Response: " + refused}));
    }
    // The same manager and backend accept a new token, so the two refusals above were due to the
    // tokens.
    const auto fresh = call<HomeModel>([&](auto done) { manager.post("/getHomeResponse", lookupOf("x"), done); });
    EXPECT_TRUE(fresh.has_value());

    // One extra character after a valid key is enough to be refused, so the key has to match as a
    // whole.
    const auto wrongKey = call<AppConfig>(
        [&](auto done) { manager.get<AppConfig>("/getStatusTVN?authKey=" + makeAuthKey() + "x", {}, done); });
    EXPECT_FALSE(wrongKey.has_value());
}
