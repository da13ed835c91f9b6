/*
 * Checks that ParseNumber and ParseSize accept only complete decimal texts inside inclusive
 * bounds, and return nullopt for everything else.
 */
#include "base/ParseNumber.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace tessaviro {

// Shows sizes as WxH in test failures.
void PrintTo(const PixelSize& s, std::ostream* out) {
    *out << s.Width << 'x' << s.Height;
}

namespace {

TEST(ParseNumber, TakesTheWholeTextWithinItsBoundsOrNothing) {
    struct Case {
        const char* text;
        std::optional<int32_t> expected;
    };
    // Bounds 1..100000, as a step count or a slide count.
    const Case bounded[] = {
        {"1", 1},
        {"100000", 100000},
        {"0100", 100}, // leading zeros are still the number
        {"0", std::nullopt},
        {"100001", std::nullopt},
        {"-5", std::nullopt},
        {"", std::nullopt},
        {"12abc", std::nullopt},
        {"12 ", std::nullopt},
        {" 12", std::nullopt},
        {"+12", std::nullopt},
        {"1.5", std::nullopt},
        {"0x10", std::nullopt},
        {"4294967297", std::nullopt}, // 2^32 + 1: would wrap to 1 in 32 bits
        {"99999999999999999999", std::nullopt},
    };
    // Whitespace, a plus sign, hex and trailing junk are refused. Values past 32 or even 64 bits
    // are refused rather than wrapped.
    for (const Case& c : bounded) {
        EXPECT_EQ(ParseNumber<int32_t>(c.text, 1, 100000), c.expected) << '"' << c.text << '"';
    }
    // Without bounds: the type's own range.
    const Case whole[] = {
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"-0", 0},
        {"--1", std::nullopt},
    };
    // Without bounds, the limits are exactly INT32_MIN and INT32_MAX; "-0" is accepted as 0.
    for (const Case& c : whole) {
        EXPECT_EQ(ParseNumber<int32_t>(c.text), c.expected) << '"' << c.text << '"';
    }
}

// Unsigned types refuse any minus sign, even "-0", and one past the maximum fails instead of
// wrapping to 0.
TEST(ParseNumber, UnsignedTypesRefuseSignsAndWrapAround) {
    EXPECT_EQ(ParseNumber<uint32_t>("4294967295"), 4294967295u);
    EXPECT_EQ(ParseNumber<uint32_t>("4294967296"), std::nullopt);
    EXPECT_EQ(ParseNumber<uint32_t>("-1"), std::nullopt); // not 4294967295
    EXPECT_EQ(ParseNumber<uint64_t>("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(ParseNumber<uint64_t>("18446744073709551616"), std::nullopt);
    EXPECT_EQ(ParseNumber<uint64_t>("-0"), std::nullopt);
}

TEST(ParseNumber, DecimalsRefuseWhatIsNoFiniteNumberInBounds) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"2.5", 2.5},
        {"86400", 86400.0},
        {"1e2", 100.0},
        {".5", 0.5},
        {"0", 0.0},
        {"-1", std::nullopt},
        {"86400.5", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e999", std::nullopt},
        {"2.5s", std::nullopt},
        {"", std::nullopt},
        {"0x1p3", std::nullopt},
    };
    for (const Case& c : cases) {
        // The bounds 0 and 86400 are inclusive. NaN, infinity, overflow to infinity, hex floats
        // and unit suffixes are refused.
        EXPECT_EQ(ParseNumber<double>(c.text, 0.0, 86400.0), c.expected) << '"' << c.text << '"';
    }
}

TEST(ParseSize, TakesWidthXHeightWithEachSideInItsBounds) {
    struct Case {
        const char* text;
        std::optional<PixelSize> expected;
    };
    // As the exporter takes it: 16x16 to 7680x4320.
    const Case cases[] = {
        {"1920x1080", PixelSize{1920, 1080}},
        {"16x16", PixelSize{16, 16}},
        {"7680x4320", PixelSize{7680, 4320}},
        {"4320x7680", std::nullopt}, // each side has its own bound
        {"0x0", std::nullopt},
        {"15x16", std::nullopt},
        {"1920x", std::nullopt},
        {"x1080", std::nullopt},
        {"x", std::nullopt},
        {"", std::nullopt},
        {"1920", std::nullopt},
        {"1920X1080", std::nullopt},
        {"1920x1080x2", std::nullopt},
        {"1920 x 1080", std::nullopt},
        {"-1920x1080", std::nullopt},
        {"1920x-1080", std::nullopt},
        {"4294969216x1080", std::nullopt}, // 2^32 + 1920
        {"1920x1080junk", std::nullopt},
    };
    for (const Case& c : cases) {
        // The separator must be a single lowercase x with no spaces. Each side is checked against
        // its own bound, so 4320x7680 fails on width.
        EXPECT_EQ(ParseSize(c.text, {16, 16}, {7680, 4320}), c.expected) << '"' << c.text << '"';
    }
}

} // namespace
} // namespace tessaviro
