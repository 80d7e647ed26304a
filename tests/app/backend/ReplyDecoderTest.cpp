/*
 * Checks the two ends of the wire format: replies decoded from JSON into typed records, and lookup
 * requests encoded into JSON. Decoding gives either a full record or nothing, so one bad value
 * deep inside refuses the whole reply. Each table pairs a body with the record it must give, and
 * small helpers build that record from a default one, so a case names only the fields that differ.
 */
#include <gtest/gtest.h>

#include "app/backend/ReplyDecoder.h"
#include "app/backend/RequestEncoder.h"

using backend::decodeReply;

using namespace std::string_literals;

namespace {

// The function pointer accepts only lambdas without captures, so an expected record depends on
// nothing outside its own case.
AppConfig config(void (*fill)(AppConfig&)) {
    AppConfig c;
    fill(c);
    return c;
}

HomeModel lookup(void (*fill)(HomeModel&)) {
    HomeModel h;
    fill(h);
    return h;
}

}  // namespace

TEST(ReplyDecoder, AppliesTheStrictRulesToConfigurationReplies) {
    struct Case {
        // A std::string, because some bodies hold NUL bytes: with the s suffix they keep their
        // full length, where a plain literal would be cut at the first NUL.
        std::string body;
        std::optional<AppConfig> expected;
    };
    // Null counts as a missing key, and unlisted keys are skipped but must still be valid UTF-8. A
    // number fits when its exact value is a whole 64-bit integer: 3.0 and 30e-1 give 3, 1.5 is
    // refused. A double would not do, as it rounds 9223372036854775807.0 up to 2^63, out of range,
    // rounds -9223372036854775808.5 to the smallest integer, and turns 1e-400 into 0. Text after
    // the first value, even a lone NUL, refuses the reply.
    const Case cases[] = {
        {"{}", AppConfig{}},
        {R"({"isR":null})", AppConfig{}},
        {R"({"isR":"false"})", std::nullopt},
        {R"({"isR":0})", std::nullopt},
        {R"({"isR":false,"maxLimit":3})", config([](AppConfig& c) { c.isR = false, c.maxLimit = 3; })},
        {R"({"maxLimit":1.5})", std::nullopt},
        {R"({"maxLimit":3.0})", config([](AppConfig& c) { c.maxLimit = 3; })},
        {R"({"maxLimit":-9223372036854775808})", config([](AppConfig& c) { c.maxLimit = INT64_MIN; })},
        {R"({"maxLimit":9223372036854775807})", config([](AppConfig& c) { c.maxLimit = INT64_MAX; })},
        {R"({"maxLimit":9223372036854775808})", std::nullopt},
        {R"({"maxLimit":1e30})", std::nullopt},
        {R"({"maxLimit":-9223372036854775809})", std::nullopt},
        {R"({"maxLimit":-9223372036854775808.5})", std::nullopt},
        {R"({"maxLimit":9223372036854775807.5})", std::nullopt},
        {R"({"maxLimit":-9223372036854775808.0})", config([](AppConfig& c) { c.maxLimit = INT64_MIN; })},
        {R"({"maxLimit":9223372036854775807.0})", config([](AppConfig& c) { c.maxLimit = INT64_MAX; })},
        {R"({"maxLimit":30e-1})", config([](AppConfig& c) { c.maxLimit = 3; })},
        {R"({"maxLimit":-0.0})", config([](AppConfig& c) { c.maxLimit = 0; })},
        {R"({"maxLimit":1e-400})", std::nullopt},
        {R"({"maxLimit":1e400})", std::nullopt},
        {R"({"maxLimit":"3"})", std::nullopt},
        {R"({"showMrec":"yes"})", std::nullopt},
        {R"({"command":7})", std::nullopt},
        {R"({"appPromote":[]})", config([](AppConfig& c) { c.appPromote.emplace(); })},
        {R"({"appPromote":[{}]})", config([](AppConfig& c) { c.appPromote = std::vector<AppPromote>(1); })},
        {R"({"appPromote":[{"keyword":"x"},1]})", std::nullopt},
        {R"({"appPromote":{"keyword":"x"}})", std::nullopt},
        {R"({"appPromote":[{"keyword":["x"]}]})", std::nullopt},
        {R"({"moveApp":{"show":true,"forced":"no"}})", std::nullopt},
        {R"({"moveApp":{"show":true,"extra":{"deep":[1,"a",null]}},"isR":true,"unlisted":"x"})",
         config([](AppConfig& c) { c.isR = true, c.moveApp.emplace().show = true; })},
        {R"({"lastVersion":"2.0","command":"-i {input} {output}","moveApp":{"title":"T","dontShowID":"p1",)"
         R"("showToAllUsers":true},"appPromote":[{"keyword":"k","title":"t","description":"d","appBundle":"b"}]})",
         config([](AppConfig& c) {
             c.lastVersion = "2.0", c.command = "-i {input} {output}";
             // Creates the nested record first; the reference then fills it in place.
             auto& m = c.moveApp.emplace();
             m.title = "T", m.dontShowID = "p1", m.showToAllUsers = true;
             // The values follow the member order keyword, title, description, appBundle;
             // reordering the members would mix up the expected texts.
             c.appPromote = std::vector{AppPromote{"k", "t", "d", "b"}};
         })},
        {"[]", std::nullopt},
        {"null", std::nullopt},
        {"\"{}\"", std::nullopt},
        {"", std::nullopt},
        {"{", std::nullopt},
        {"{} {}", std::nullopt},
        {"{\"isR\":false}\0{\"isR\":\"junk\""s, std::nullopt},
        {"{}\0"s, std::nullopt},
        {"{\"command\":\"a\0b\"}"s, std::nullopt},
        {"{\"command\":\"\xff\xfe\"}", std::nullopt},
        {"{\"unlisted\":\"\xc3\x28\"}", std::nullopt},
        {"{\"command\":\"caf\xc3\xa9\"}", config([](AppConfig& c) { c.command = "café"; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // A refused body gives an empty optional, which differs from the default record that "{}"
        // gives.
        EXPECT_EQ(decodeReply<AppConfig>(c.body), c.expected);
    }
}

TEST(ReplyDecoder, AppliesTheStrictRulesToLookupReplies) {
    struct Case {
        const char* body;
        std::optional<HomeModel> expected;
    };
    // An empty object still creates its record: {"postResponse":{}} differs from a null or missing
    // postResponse, and [{}] gives one medium with nothing set. In a list, one bad element refuses
    // the reply even after good ones. The outer and inner status are separate numbers, 1 and 200
    // in the last case, and a text such as "ok" is refused.
    const Case cases[] = {
        {"{}", HomeModel{}},
        {R"({"postResponse":{}})", lookup([](HomeModel& h) { h.postResponse.emplace(); })},
        {R"({"postResponse":null,"errorText":"No media","advancedError":false})",
         lookup([](HomeModel& h) { h.errorText = "No media", h.advancedError = false; })},
        {R"({"postResponse":{"allMedia":[{}]}})",
         lookup([](HomeModel& h) { h.postResponse.emplace().allMedia = std::vector<Media>(1); })},
        {R"({"postResponse":{"allMedia":[1]}})", std::nullopt},
        {R"({"postResponse":{"allMedia":[{},{"isVideo":"true"}]}})", std::nullopt},
        {R"({"postResponse":{"status":"ok"}})", std::nullopt},
        {R"({"postResponse":[]})", std::nullopt},
        {R"({"extra":1,"postResponse":{"extra":[1],"allMedia":[{"extra":{"a":null},"url":"u"},)"
         R"({"isVideo":true,"convert":true,"thumbnail":"t","url":"v"}],"status":200},"status":1,"responseType":"post"})",
         lookup([](HomeModel& h) {
             h.responseType = "post", h.status = 1;
             Media first;
             first.url = "u";
             // This aggregate takes the thumbnail before the url. The first medium sets only its
             // url, so its other fields have to stay empty in the decoded list too.
             h.postResponse.emplace().allMedia = std::vector{first, Media{true, "t", "v", true}};
             h.postResponse->status = 200;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(decodeReply<HomeModel>(c.body), c.expected);
    }
}

TEST(RequestEncoder, WritesExactlyBothKeysCompactly) {
    struct Case {
        FacebookPostRequest request;
        const char* expected;
    };
    // The text is compared byte for byte: inputText comes before token, there are no spaces
    // between the parts, and empty values are still written. Quotes and line breaks are escaped,
    // while slashes and accented letters are not. The replacement bytes ef bf bd are the UTF-8
    // form of U+FFFD.
    const Case cases[] = {
        {{"", ""}, R"({"inputText":"","token":""})"},
        {{"https://example.com/p?id=1 2", "abc"}, R"({"inputText":"https://example.com/p?id=1 2","token":"abc"})"},
        {{"say \"hi\"\n", "t"}, R"({"inputText":"say \"hi\"\n","token":"t"})"},
        {{"caf\xc3\xa9", "t"}, "{\"inputText\":\"caf\xc3\xa9\",\"token\":\"t\"}"},
        // Bytes that are not UTF-8 are sent replaced instead of failing the lookup.
        {{"a\xff", "t"}, "{\"inputText\":\"a\xef\xbf\xbd\",\"token\":\"t\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(backend::encodeRequest(c.request), c.expected);
    }
}
