/*
 * Checks over HTTP which keys the devserver's status route accepts and what it then answers. Each
 * test builds its own LocalBackend, whose constructor throws if the devserver does not start, so a
 * test that names a configuration file writes it first. Keys come from makeKey and go through
 * getStatus; accepted ones get the file's text, refused ones a plain-text 403.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/backend/auth/AuthTables.h"
#include "tests/devserver/TokenMaker.h"
#include "tests/support/LocalBackend.h"

using devservertest::makeKey;
using testsupport::LocalBackend;

namespace {

// KEEPSAKE_HOME must be set, since a path cannot be made from a null pointer. The stream is a
// temporary that closes at the end of its statement, so the text is on disk before the path is
// returned.
std::filesystem::path writeConfig(const std::string& text) {
    const auto file = std::filesystem::path(std::getenv("KEEPSAKE_HOME")) / "config.json";
    std::ofstream(file, std::ios::trunc) << text;
    return file;
}

// The key enters the query as it stands, without escaping. The result is false when no HTTP reply
// came, so callers assert it before they read a status.
httplib::Result getStatus(httplib::Client& client, const std::string& key) {
    return client.Get("/api/orvel/getStatusTVN?authKey=" + key);
}

}  // namespace

TEST(ConfigurationRoute, AnswersTheConfigurationFileForEveryWellFormedKey) {
    const auto config = writeConfig(R"({"isR": true, "lastVersion": "9.9"})");
    LocalBackend backend(config);
    httplib::Client client(backend.baseUrl());
    // Each text has exactly two hyphens, and the parts around them may be empty: "--" is three
    // empty parts.
    for (const char* joined : {"1.0.0-US-USA", "1.0.0-US-", "1.0.0--", "--", "2.3-DE-DEU"}) {
        SCOPED_TRACE(joined);
        const auto reply = getStatus(client, makeKey(joined));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->get_header_value("Content-Type"), "application/json");
        // Compared as text, so even the blanks after the colons must come through unchanged.
        EXPECT_EQ(reply->body, R"({"isR": true, "lastVersion": "9.9"})");
    }
    // Read at each request, so a test can change its answer between calls.
    writeConfig(R"({"isR": false, "command": "-i {input} {output}"})");
    const auto reply = getStatus(client, makeKey("1.0.0-US-USA"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, R"({"isR": false, "command": "-i {input} {output}"})");
}

TEST(ConfigurationRoute, RefusesKeysTheAppDoesNotMake) {
    const auto& suffix = auth::keyTable().suffix;
    // This key is accepted in the test above, so the variants cut from it below are refused for
    // the cut alone.
    const std::string good = makeKey("1.0.0-US-USA");
    const std::string cases[] = {
        "",                                              // nothing at all
        suffix,                                          // no joined text
        makeKey("1.0.0-US"),                             // one hyphen
        makeKey("1-0-0-US"),                             // three hyphens
        "1.0.0-US-USA" + suffix,                         // characters the table maps, left bare
        good.substr(0, good.size() - 1),                 // suffix cut short
        good.substr(0, good.size() - suffix.size()),     // no suffix
        std::string(good).erase(1, 1),                   // a code cut in half
        makeKey("1.0.0-US-USA") + "x",                   // something after the suffix
    };
    LocalBackend backend;
    httplib::Client client(backend.baseUrl());
    for (const auto& key : cases) {
        SCOPED_TRACE(key);
        const auto reply = getStatus(client, key);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 403);
        EXPECT_EQ(reply->get_header_value("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_FALSE(reply->body.empty());
    }
    // No parameter at all, as opposed to the empty one in the first case.
    const auto missing = client.Get("/api/orvel/getStatusTVN");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 403);
}

TEST(ConfigurationRoute, TheSampleConfigurationDecodesAsTheAppExpects) {
    LocalBackend backend;
    httplib::Client client(backend.baseUrl());
    const auto reply = getStatus(client, makeKey("1.0.0-US-USA"));
    ASSERT_TRUE(reply);
    // Stops here on a refusal, whose plain text would make the parser throw.
    ASSERT_EQ(reply->status, 200);
    const auto config = nlohmann::json::parse(reply->body);
    EXPECT_EQ(config.at("isR"), false);  // so that `make run` shows the detail screen
    EXPECT_TRUE(config.at("lastVersion").is_string());
    EXPECT_EQ(config.at("moveApp").at("show"), false);
    EXPECT_TRUE(config.at("appPromote").is_array());
}

TEST(ConfigurationRoute, AMissingConfigurationFileStopsTheStartWithAnError) {
    const auto missing = std::filesystem::path(std::getenv("KEEPSAKE_HOME")) / "no-such-config.json";
    try {
        // The constructor must throw; if it returns, FAIL() records the failure and leaves the
        // test.
        LocalBackend backend(missing);
        FAIL() << "the devserver started without its configuration";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("did not start"), std::string::npos) << error.what();
    }
}
