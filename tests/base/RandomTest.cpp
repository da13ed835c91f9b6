#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "base/Random.h"

namespace tessaviro {
namespace {

TEST(RandomBelow, NonPositiveBoundGivesZero) {
    EXPECT_EQ(RandomBelow(0), 0);
    EXPECT_EQ(RandomBelow(-5), 0);
}

TEST(RandomBelow, StaysInRangeAndCoversIt) {
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const int32_t v = RandomBelow(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 7u);
}

TEST(RandomBelow, FixedSeedMakesClockSeedingReproducible) {
    SetFixedRandomSeed(42);
    auto draw = [] {
        RandomizeFromClock();
        std::vector<int32_t> v;
        for (int i = 0; i < 16; ++i) {
            v.push_back(RandomBelow(1000));
        }
        return v;
    };
    const auto first = draw();
    EXPECT_EQ(first, draw());
    SetFixedRandomSeed(std::nullopt);
}

} // namespace
} // namespace tessaviro
