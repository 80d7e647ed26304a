/*
 * Fetches the devserver's fixture files and its deliberately awkward replies, and checks that each
 * arrives as the route promises. Media replies are compared with the files on disk; generated
 * fault bodies are compared with a repeating byte pattern, which shows lost or repeated pieces as
 * well as wrong lengths. Where a transfer is meant to fail, the result holds no response, so the
 * tests collect headers and bytes in callbacks while the transfer runs.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "tests/support/LocalBackend.h"

using testsupport::LocalBackend;

namespace {

// A file that cannot be opened gives an empty string, just as an empty file does, so the caller
// checks for emptiness before it compares.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Byte i must be i % 251: byte 250 is 250 and byte 251 is 0 again. As 251 does not divide the
// usual block sizes, a lost 65,536-byte block shifts the pattern by 25 and is noticed. The cast is
// needed where char is signed, as 200 would read as -56. An empty body passes.
bool isPattern(const std::string& body) {
    for (std::size_t i = 0; i < body.size(); ++i)
        if (static_cast<unsigned char>(body[i]) != i % 251) return false;
    return true;
}

}  // namespace

TEST(MediaRoute, ServesEveryFixtureWholeWithItsLengthAndType) {
    struct Case {
        const char* name;
        const char* contentType;
    };
    // The last entry is a page of HTML under a .jpeg name, so its type cannot follow from the
    // extension.
    const Case cases[] = {
        {"photo.jpeg", "image/jpeg"},           {"photo-thumb.jpeg", "image/jpeg"},
        {"video-convert.mp4", "video/mp4"},     {"video-convert-thumb.jpeg", "image/jpeg"},
        {"video.mp4", "video/mp4"},             {"video-thumb.jpeg", "image/jpeg"},
        {"error-page.jpeg", "text/html; charset=utf-8"},
    };
    LocalBackend backend;
    httplib::Client client(backend.baseUrl());
    // Together with the identity header this keeps compression out of the way, so that
    // Content-Length and body can be compared with the file's own size and bytes.
    client.set_decompress(false);
    client.set_default_headers({{"Accept-Encoding", "identity"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = client.Get(std::string("/media/") + c.name);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->get_header_value("Content-Type"), c.contentType);
        const std::string file = readFile(backend.fixturesDirectory() / c.name);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(reply->get_header_value("Content-Length"), std::to_string(file.size()));
        EXPECT_EQ(reply->body, file);
    }
    // An absent name, a path that climbs out of the folder and a hidden file all get the same
    // answer.
    for (const char* other : {"/media/missing.jpeg", "/media/../config.json", "/media/.lock"}) {
        const auto reply = client.Get(other);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404) << other;
    }
}

TEST(MediaRoute, ServesNothingThroughASymbolicLink) {
    LocalBackend backend;
    const auto secret = std::filesystem::path(::getenv("KEEPSAKE_HOME")) / "secret.txt";
    std::ofstream(secret) << "not for the network";
    // The fixtures folder is shared by the build's test processes: names of this process alone.
    const std::string tag = std::to_string(::getpid());
    const auto outside = backend.fixturesDirectory() / ("outside-" + tag + ".jpeg");
    const auto inside = backend.fixturesDirectory() / ("inside-" + tag + ".jpeg");
    std::filesystem::create_symlink(secret, outside);
    // Its target is served under its own name, so a 404 here shows that the link itself is
    // refused, wherever it leads.
    std::filesystem::create_symlink(backend.fixturesDirectory() / "photo.jpeg", inside);
    httplib::Client client(backend.baseUrl());
    for (const auto& link : {outside, inside}) {
        const auto reply = client.Get("/media/" + link.filename().string());
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404) << link;
        EXPECT_EQ(reply->body.find("not for the network"), std::string::npos);
    }
    // Removes the links themselves and not their targets, so photo.jpeg stays for the other tests.
    std::filesystem::remove(outside);
    std::filesystem::remove(inside);
}

TEST(FaultRoutes, EndlessBodyGoesOnUntilTheClientStops) {
    LocalBackend backend;
    httplib::Client client(backend.baseUrl());
    std::string received;
    httplib::Headers headers;
    const auto reply = client.Get(
        "/fault/endless?type=application/json",
        [&](const httplib::Response& response) {
            headers = response.headers;
            return true;
        },
        [&](const char* data, std::size_t length) {
            received.append(data, length);
            // Returning false cancels the transfer once 64 MiB, or 67,108,864 bytes, have come.
            // The last piece may overshoot, hence the "at least" below.
            return received.size() < (std::size_t{64} << 20);
        });
    EXPECT_EQ(reply.error(), httplib::Error::Canceled);
    EXPECT_GE(received.size(), std::size_t{64} << 20);
    EXPECT_EQ(headers.count("Content-Length"), 0u);
    EXPECT_EQ(headers.find("Content-Type")->second, "application/json");
    // The first MiB is enough to show the pattern.
    EXPECT_TRUE(isPattern(received.substr(0, 1 << 20)));
}

TEST(FaultRoutes, StatusRouteSendsOnlyWhatWasAskedFor) {
    struct Case {
        const char* path;
        int status;
        std::optional<std::string> contentType;
        std::string body;
    };
    const Case cases[] = {
        {"/fault/status/500?type=text/plain&body=boom", 500, "text/plain", "boom"},
        {"/fault/status/418?body=teapot", 418, std::nullopt, "teapot"},
        {"/fault/status/404", 404, std::nullopt, ""},
        {"/fault/status/200?type=application/json", 200, "application/json", ""},
        {"/fault/invalid-utf8?status=502&type=text/plain", 502, "text/plain", "\xff\xfe\xfd"},
        {"/fault/invalid-utf8", 200, std::nullopt, "\xff\xfe\xfd"},
    };
    LocalBackend backend;
    httplib::Client client(backend.baseUrl());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto reply = client.Get(c.path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        // An absent header and an empty one both read as "" in the next check, so presence is
        // compared separately.
        EXPECT_EQ(reply->has_header("Content-Type"), c.contentType.has_value());
        EXPECT_EQ(reply->get_header_value("Content-Type"), c.contentType.value_or(""));
        EXPECT_EQ(reply->body, c.body);
    }
}

TEST(FaultRoutes, ChunkedBodyHasNoLength) {
    LocalBackend backend;
    httplib::Client client(backend.baseUrl());
    const auto reply = client.Get("/fault/chunked?bytes=300000");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_FALSE(reply->has_header("Content-Length"));
    EXPECT_EQ(reply->get_header_value("Transfer-Encoding"), "chunked");
    // No header gives the size, so it is taken from the body, which the client hands over without
    // the chunk framing.
    EXPECT_EQ(reply->body.size(), 300000u);
    EXPECT_TRUE(isPattern(reply->body));
}

TEST(FaultRoutes, DroppedBodyEndsEarlyAfterAnnouncingItsLength) {
    LocalBackend backend;
    httplib::Client client(backend.baseUrl());
    std::string announced;
    std::size_t received = 0;
    const auto reply = client.Get(
        "/fault/drop?bytes=1000000",
        [&](const httplib::Response& response) {
            announced = response.get_header_value("Content-Length");
            return true;
        },
        [&](const char*, std::size_t length) {
            received += length;
            return true;
        });
    // The connection ends before the announced length is reached, which the client reports as an
    // error. Some bytes must still have come, at most half of the 1,000,000.
    EXPECT_FALSE(reply);
    EXPECT_EQ(announced, "1000000");
    EXPECT_GT(received, 0u);
    EXPECT_LE(received, 500000u);
}

TEST(FaultRoutes, BytesAndSlowBodiesCarryTheirLength) {
    LocalBackend backend;
    httplib::Client client(backend.baseUrl());
    for (const char* path : {"/fault/bytes?bytes=200003", "/fault/slow?bytes=1000&chunkMs=0"}) {
        SCOPED_TRACE(path);
        const auto reply = client.Get(path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->get_header_value("Content-Type"), "application/octet-stream");
        // Measured against what really arrived, so a body cut short or padded would not match its
        // own header.
        EXPECT_EQ(reply->get_header_value("Content-Length"), std::to_string(reply->body.size()));
        EXPECT_TRUE(isPattern(reply->body));
    }
}

TEST(FaultRoutes, EchoAndRedirectShowTheRequestAsSent) {
    LocalBackend backend;
    httplib::Client client(backend.baseUrl());
    const auto echo = client.Put("/fault/echo?authKey=a.b-c&x=%20", {{"Accept", "application/json"}}, "{\"k\":1}",
                                 "application/json");
    ASSERT_TRUE(echo);
    const auto request = nlohmann::json::parse(echo->body);
    EXPECT_EQ(request.at("method"), "PUT");
    EXPECT_EQ(request.at("path"), "/fault/echo");
    // The query comes back undecoded: %20 stays %20 and does not become a blank.
    EXPECT_EQ(request.at("query"), "authKey=a.b-c&x=%20");
    EXPECT_EQ(request.at("headers").at("Accept"), "application/json");
    EXPECT_EQ(request.at("headers").at("Content-Type"), "application/json");
    // The client sent no such header, so finding it would mean that the server had added something
    // of its own to the echo.
    EXPECT_FALSE(request.at("headers").contains("REMOTE_ADDR"));
    EXPECT_EQ(request.at("body"), "{\"k\":1}");

    const auto redirect = client.Get("/fault/redirect?to=/fault/html");
    ASSERT_TRUE(redirect);
    // The client does not follow redirects unless told to, so the 302 itself can be examined.
    EXPECT_EQ(redirect->status, 302);
    EXPECT_EQ(redirect->get_header_value("Location"), "/fault/html");
    // Starts with a slash like a local path, but two slashes name another host, so the route
    // refuses it.
    const auto elsewhere = client.Get("/fault/redirect?to=//example.com/");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 400);
}

TEST(FaultRoutes, AHeldBodyStopsAtItsByteAndAnnouncesTheWhole) {
    LocalBackend backend;
    httplib::Client client(backend.baseUrl());
    // Nothing more arrives after the held byte; the client gives up waiting.
    client.set_read_timeout(0, 300'000);
    std::string announced;
    std::string body;
    const auto reply = client.Get(
        "/fault/hold?bytes=1000&after=300",
        [&](const httplib::Response& response) {
            announced = response.get_header_value("Content-Length");
            return true;
        },
        [&](const char* data, std::size_t length) {
            body.append(data, length);
            return true;
        });
    // The read timeout of 300,000 microseconds, 0.3 s, ends the wait for byte 300 and turns the
    // transfer into an error.
    EXPECT_FALSE(reply);
    EXPECT_EQ(announced, "1000");
    EXPECT_EQ(body.size(), 300u);
    // 300 bytes run through the pattern once, 0 to 250, and then on from 0 to 48.
    EXPECT_TRUE(isPattern(body));
    // The hold must fall before the end, so 10 of 10 is refused, and both numbers must be given.
    for (const char* wrong : {"/fault/hold?bytes=10&after=10", "/fault/hold?bytes=10", "/fault/hold?after=1"}) {
        SCOPED_TRACE(wrong);
        // A new client, so that the short read timeout set above does not apply.
        const auto refused = httplib::Client(backend.baseUrl()).Get(wrong);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400);
    }
}
