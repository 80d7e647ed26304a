/*
 * Checks that an error describes itself by its case name, with the server's text quoted and
 * escaped so that it stays on one line.
 */
#include <gtest/gtest.h>

#include "app/backend/NetworkError.h"

TEST(NetworkError, DescribesItselfByCaseAndQuotedText) {
    struct Case {
        NetworkError error;
        std::string expected;
    };
    const Case cases[] = {
        {NetworkError::unknown(), "unknown"},
        {NetworkError::serverError(""), R"(serverError(""))"},
        {NetworkError::serverError("boom"), R"(serverError("boom"))"},
        {NetworkError::serverError("say \"hi\" \\ back"), R"(serverError("say \"hi\" \\ back"))"},
        {NetworkError::serverError("a\nb\r\tc"), R"(serverError("a\nb\r\tc"))"},
        {NetworkError::serverError(std::string("x\0y\x1b\x7f", 5)), R"(serverError("x\0y\u{1B}\u{7F}"))"},
        {NetworkError::serverError("<p>café ⚠️</p>"), R"(serverError("<p>café ⚠️</p>"))"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.expected);
}
