/*
 * Checks that text written to the shared pasteboard reads back unchanged, and that a pasteboard
 * nobody has written to reports no text.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/services/Pasteboard.h"

using services::Pasteboard;

TEST(Pasteboard, HoldsTextSetAndReadsItBack) {
    auto& pasteboard = Pasteboard::general();
    EXPECT_FALSE(pasteboard.hasStrings());
    EXPECT_EQ(pasteboard.string(), std::nullopt);

    pasteboard.setString("probe");
    if (!pasteboard.hasStrings()) GTEST_SKIP() << "this platform's clipboard holds no text";

    // Multi-byte UTF-8 and a line break are among the cases because a conversion on the way to the
    // system clipboard could damage them.
    const char* texts[] = {"https://www.facebook.com/share/p/1AbC/?mibextid=x",
                           "\xC3\xBCnl\xC3\xBC \xF0\x9F\x93\xB7\nline two", ""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        pasteboard.setString(text);
        EXPECT_TRUE(pasteboard.hasStrings());
        EXPECT_EQ(pasteboard.string(), text);
    }
}
