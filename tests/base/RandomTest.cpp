/*
 * Checks RandomSource: Below(n) stays within 0..n-1, non-positive bounds give 0, and a fixed seed
 * makes clock seeding repeat the same draws.
 */
#include "base/Random.h"

#include "base/Clock.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace tessaviro {
namespace {

TEST(RandomSource, NonPositiveBoundGivesZero) {
    RandomSource random;
    EXPECT_EQ(random.Below(0), 0);
    EXPECT_EQ(random.Below(-5), 0);
}

TEST(RandomSource, StaysInRangeAndCoversIt) {
    RandomSource random;
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const int32_t v = random.Below(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
        seen.insert(v);
    }
    // With 2000 draws over 7 values, every value is expected to appear at least once.
    EXPECT_EQ(seen.size(), 7u);
}

TEST(RandomSource, FixedSeedMakesClockSeedingReproducible) {
    RandomSource random;
    random.FixSeed(42);
    auto draw = [&random] {
        // The clock is reseeded before each run, yet both runs must match, because FixSeed(42)
        // governs what SeedFromClock produces.
        random.SeedFromClock(SystemClock());
        std::vector<int32_t> v;
        for (int i = 0; i < 16; ++i) {
            v.push_back(random.Below(1000));
        }
        return v;
    };
    const auto first = draw();
    EXPECT_EQ(first, draw());
}

} // namespace
} // namespace tessaviro
