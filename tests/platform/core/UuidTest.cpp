/*
 * Draws many values from makeUuid and randomBelow and checks their form, range and spread.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <regex>
#include <set>
#include <vector>

#include "platform/core/Random.h"
#include "platform/core/Uuid.h"

TEST(Uuid, IsAVersion4UuidInUpperCase) {
    // The 4 that opens the third group is the version digit, and 8, 9, A or B opening the fourth
    // marks the variant.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 10000; ++i) {
        const std::string uuid = core::makeUuid();
        ASSERT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 10000u);
}

TEST(Random, RandomBelowStaysInRangeAndReachesEveryValue) {
    // A bound of 1 leaves 0 as the only result, while the last two bounds lie above 2^63, beyond
    // what a signed 64-bit value holds.
    for (std::uint64_t bound : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, (std::uint64_t{1} << 63) + 1,
                                std::numeric_limits<std::uint64_t>::max()}) {
        for (int i = 0; i < 1000; ++i) ASSERT_LT(core::randomBelow(bound), bound) << bound;
    }
    // 60,000 draws of a die: each face within 10 % of its share (about 12 standard deviations).
    std::vector<int> counts(6);
    for (int i = 0; i < 60000; ++i) ++counts[core::randomBelow(6)];
    for (int count : counts) EXPECT_NEAR(count, 10000, 1000);
}
