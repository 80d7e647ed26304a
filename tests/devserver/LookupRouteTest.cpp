/*
 * Posts lookups to the devserver and checks which tokens and bodies it accepts and what it answers
 * to the sample texts. Tokens come from makeToken for a chosen time; a case may then damage the
 * text, using the recorded positions to find the characters that carry the time. Because a token's
 * age counts, the tests make it shortly before it is sent. Refusals are plain-text 403 replies,
 * while accepted lookups get JSON with either a media list or an error text.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "app/backend/auth/AuthTables.h"
#include "tests/devserver/TokenMaker.h"
#include "tests/support/LocalBackend.h"

using devservertest::makeToken;
using devservertest::nowMs;
using devservertest::Token;
using testsupport::LocalBackend;

namespace {

// In milliseconds, the unit of nowMs() and of the time in a token.
constexpr std::int64_t kMinute = 60 * 1000;

httplib::Result lookUp(httplib::Client& client, const std::string& inputText, const std::string& token) {
    const nlohmann::json body{{"inputText", inputText}, {"token", token}};
    return client.Post("/api/orvel/getHomeResponse", body.dump(), "application/json");
}

// A character that `table` does not produce.
char notAnImageOf(const std::map<char, char>& table) {
    // Tries the letters in turn and returns the first that is no digit's image. Being a plain
    // letter, it keeps the unreadable-digit cases apart from the one that puts a non-letter into
    // the filler.
    for (char c = 'a'; c <= 'z'; ++c) {
        bool used = false;
        for (const auto& [digit, image] : table) used = used || image == c;
        if (!used) return c;
    }
    return '?';
}

}  // namespace

TEST(LookupRoute, AcceptsFreshTokensAndRefusesTamperedOrStaleOnes) {
    const auto& tables = auth::tokenTables();
    struct Case {
        const char* what;
        std::int64_t age;
        std::function<void(Token&)> tamper;
        int status;
    };
    // Age is subtracted from the current time, so a negative age makes a token from the future.
    // 240,000 ms is accepted and 360,000 ms is refused in both directions, so the limit lies
    // between the two, and the time a request takes cannot tip a case over.
    const Case cases[] = {
        {"fresh", 0, [](Token&) {}, 200},
        {"four minutes old", 4 * kMinute, [](Token&) {}, 200},
        {"six minutes old", 6 * kMinute, [](Token&) {}, 403},
        {"six minutes ahead", -6 * kMinute, [](Token&) {}, 403},
        {"leading time digit changed",
         0,
         [&](Token& t) {
             // positions[0] counts from the start of the time block, which follows the position
             // block; with a position of 20 the digit is at kPositionBlockLength + 20.
             char& digit = t.text[auth::kPositionBlockLength + t.positions[0]];
             // Swaps in another readable digit, so the token stays well formed and just its time
             // is wrong. A 13-digit time that starts with 1 then starts with 2, which is 10^12 ms
             // or over 31 years later.
             digit = digit == tables.timeDigits.at('1') ? tables.timeDigits.at('2') : tables.timeDigits.at('1');
         },
         403},
        {"position digit unreadable", 0, [&](Token& t) { t.text[tables.slots[0]] = notAnImageOf(tables.positionDigits); }, 403},
        {"time digit unreadable",
         0,
         [&](Token& t) { t.text[auth::kPositionBlockLength + t.positions[0]] = notAnImageOf(tables.timeDigits); },
         403},
        {"filler not a letter", 0, [&](Token& t) { t.text[tables.slots[0] + 2] = '7'; }, 403},
        {"one character short", 0, [](Token& t) { t.text.pop_back(); }, 403},
        {"one character long", 0, [](Token& t) { t.text += 'a'; }, 403},
        {"empty", 0, [](Token& t) { t.text.clear(); }, 403},
    };
    LocalBackend backend;
    httplib::Client client(backend.baseUrl());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made inside the loop, so that the age counts from this request and not from the start of
        // the test.
        Token token = makeToken(nowMs() - c.age);
        c.tamper(token);
        const auto reply = lookUp(client, "https://www.facebook.com/post/1", token.text);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->get_header_value("Content-Type"), c.status == 200 ? "application/json" : "text/plain; charset=utf-8");
    }
}

TEST(LookupRoute, RefusesBodiesWithoutTheTwoTexts) {
    // A fresh, untouched token, so that the refusals come from the shape of the body and not from
    // the token.
    const std::string token = makeToken(nowMs()).text;
    const std::string bodies[] = {
        "", "not json", "[]", R"({"inputText": "x"})", R"({"token": ")" + token + R"("})",
        R"({"inputText": 7, "token": ")" + token + R"("})",
    };
    LocalBackend backend;
    httplib::Client client(backend.baseUrl());
    for (const auto& body : bodies) {
        SCOPED_TRACE(body);
        const auto reply = client.Post("/api/orvel/getHomeResponse", body, "application/json");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 403);
    }
}

TEST(LookupRoute, AnswersTheSampleMediaAndTheSpecialTexts) {
    LocalBackend backend;
    // Builds one expected list item. The addresses contain the backend's own base URL, so this
    // works only once the backend is running.
    const auto media = [&](const char* name, const char* thumbnail, bool isVideo, bool convert) {
        return nlohmann::json{{"isVideo", isVideo},
                              {"url", backend.url("/media/") + name},
                              {"thumbnail", backend.url("/media/") + thumbnail},
                              {"convert", convert}};
    };
    const auto photo = media("photo.jpeg", "photo-thumb.jpeg", false, false);
    const auto converted = media("video-convert.mp4", "video-convert-thumb.jpeg", true, true);
    const auto video = media("video.mp4", "video-thumb.jpeg", true, false);
    struct Case {
        const char* inputText;
        nlohmann::json allMedia;  // null: no media list
        nlohmann::json advancedError;
    };
    const Case cases[] = {
        {"https://www.facebook.com/post/1", {photo, converted, video}, nullptr},
        {"https://www.facebook.com/photoonly/2", {photo}, nullptr},
        {"https://www.facebook.com/nomedia/3", nullptr, nullptr},
        {"https://www.facebook.com/noretry/4", nullptr, false},
        {"https://www.facebook.com/slowreply/5", {photo, converted, video}, nullptr},
    };
    httplib::Client client(backend.baseUrl());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputText);
        // A new token for each lookup keeps its age near zero, however long the earlier replies
        // took.
        const auto reply = lookUp(client, c.inputText, makeToken(nowMs()).text);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->status, 200);
        const auto home = nlohmann::json::parse(reply->body);
        if (c.allMedia.is_null()) {
            EXPECT_FALSE(home.contains("postResponse"));
            EXPECT_FALSE(home.at("errorText").get<std::string>().empty());
        } else {
            // Compares the whole array, so an extra item, another order or an additional member
            // fails too.
            EXPECT_EQ(home.at("postResponse").at("allMedia"), c.allMedia);
            EXPECT_FALSE(home.contains("errorText"));
        }
        // A missing member reads as null here, so a null in the table stands for "not sent" and
        // differs from an explicit false.
        EXPECT_EQ(home.value("advancedError", nlohmann::json()), c.advancedError);
    }
}
