#include <gtest/gtest.h>

#include <string>

#include "platform/core/Url.h"

using core::Url;

TEST(Url, AcceptsExactlyTheUriReferences) {
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"https://www.facebook.com/share/p/1AbC2dEf/?mibextid=wwXIfr", true},
        {"https://api.keepsake.app/api/orvel/getStatusTVN?authKey=4kT7Qa.1zR-x", true},
        {"http://127.0.0.1:8080/media/photo.jpeg", true},
        {"http://[::1]:8080/", true},
        {"http://[2001:db8::192.0.2.1]/", true},
        {"http://[v7.fe:80]/", true},
        {"http://user:pass@host/", true},
        {"file:///tmp/keepsake/parlo.mp4", true},
        {"mailto:support@keepsake.app", true},
        {"googlegmail://co?to=support@keepsake.app", true},
        {"ms-outlook://compose?to=a@b.c", true},
        {"/relative/path?q=1#frag", true},
        {"photo.jpeg", true},
        {"//host/only", true},
        {"?query", true},
        {"https://example.com/a%20b%C3%A9", true},
        {"https://example.com/#frag/with?marks", true},
        {"", false},
        {"https://example.com/a b", false},              // space
        {" https://example.com", false},
        {"https://example.com/\t", false},              // control character
        {"https://example.com/caf\u00e9", false},       // outside the URI set
        {"https://example.com/<script>", false},
        {"https://example.com/a\"b", false},
        {"https://example.com/100%", false},            // broken escapes
        {"https://example.com/%zz", false},
        {"https://example.com/%4", false},
        {"https://exa mple.com", false},
        {"http://host:80a/", false},                    // malformed authority
        {"http://[::1/", false},
        {"http://[12345::]/", false},
        {"http://[1:2:3:4:5:6:7:8:9]/", false},
        {"http://a@b@c/", false},
        {"http://ho[st]/", false},
        {"https://example.com/#a#b", false},
        {"1http://example.com", false},                 // not a scheme, and a first segment with a colon
        {"://example.com", false},
        {"https://example.com/a[1]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Url::parse(c.text).has_value(), c.valid);
    }
}

TEST(Url, GivesItsPartsAsWritten) {
    struct Case {
        std::string text, scheme, host, path, extension;
        bool isFile;
    };
    const Case cases[] = {
        {"https://Example.com:8443/media/Video.MP4?x=1#t", "https", "Example.com", "/media/Video.MP4", "MP4", false},
        {"FILE:///tmp/keepsake/tmp/parlo_converted_0.mp4", "FILE", "", "/tmp/keepsake/tmp/parlo_converted_0.mp4", "mp4", true},
        {"http://[::1]/a.b/c", "http", "::1", "/a.b/c", "", false},
        {"/home/user/.hidden", "", "", "/home/user/.hidden", "", false},
        {"archive.tar.gz", "", "", "archive.tar.gz", "gz", false},
        {"mailto:a@b.c", "mailto", "", "a@b.c", "c", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = Url::parse(c.text);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->text(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->pathExtension(), c.extension);
        EXPECT_EQ(url->isFile(), c.isFile);
    }
}
