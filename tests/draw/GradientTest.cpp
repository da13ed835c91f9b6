#include "draw/Gradient.h"

#include "draw/DrawSurface.h"
#include "draw/Raster32.h"

#include <gtest/gtest.h>

namespace tessaviro {
namespace {

constexpr uint32_t Start = 0x00C81E0Au; // red 10, green 30, blue 200
constexpr uint32_t End = 0x000A96F0u;   // red 240, green 150, blue 10
constexpr uint32_t White = 0xFFFFFFFFu;

uint32_t Band(int32_t i, int32_t d) {
    return PixelFromColorRef(GradientBandColor(Start, End, i, d));
}

Raster32 Paint(int32_t style, int32_t W, int32_t H, uint32_t start = Start, uint32_t end = End) {
    Raster32 r(W, H);
    RasterSurface surface(r);
    DrawGradient(surface, style, start, end, {0, 0, W, H});
    return r;
}

constexpr int32_t AllStyles[] = {0, 1, 2, 3, 4, 5, 10, 12};

TEST(GradientStyleMap, MapsBackgroundIndexToStyleNumber) {
    const int32_t expected[] = {1, 0, 2, 3, 4, 5, 10, 12};
    for (int32_t index = 1; index <= 8; ++index) {
        EXPECT_EQ(GradientStyleMap[index], expected[index - 1]) << index;
        EXPECT_EQ(GradientStyleFor(index), expected[index - 1]);
    }
    EXPECT_EQ(GradientStyleFor(0), 1);
    EXPECT_EQ(GradientStyleFor(9), 1);
}

TEST(GradientBand, EndsExactlyAndFallsWithoutWrapping) {
    EXPECT_EQ(GradientBandColor(Start, End, 0, 255), Start);
    EXPECT_EQ(GradientBandColor(Start, End, 255, 255), End);
    // Red falls from 200 to 10.
    uint32_t previous = 200;
    for (int32_t i = 0; i <= 255; ++i) {
        const uint32_t red = GradientBandColor(200, 10, i, 255) & 0xFF;
        EXPECT_LE(red, previous);
        previous = red;
    }
    EXPECT_EQ(GradientBandColor(200, 10, 255, 255), 10u);
    // MulDiv rounds halves away from zero: 200 + MulDiv(1, -190, 4) = 200 - 48.
    EXPECT_EQ(GradientBandColor(200, 10, 1, 4), 152u);
}

TEST(DrawGradient, EqualColoursGiveAUniformRasterInEveryStyle) {
    for (int32_t style : AllStyles) {
        const Raster32 r = Paint(style, 64, 48, Start, Start);
        for (int32_t y = 0; y < r.Height(); ++y) {
            for (int32_t x = 0; x < r.Width(); ++x) {
                ASSERT_EQ(r.Pixel(x, y), PixelFromColorRef(Start))
                    << "style " << style << " at " << x << "," << y;
            }
        }
    }
}

TEST(DrawGradient, EveryStyleCoversAScreenSizedRaster) {
    for (int32_t style : AllStyles) {
        const Raster32 r = Paint(style, 1024, 768);
        int32_t white = 0;
        for (int32_t y = 0; y < r.Height(); ++y) {
            for (int32_t x = 0; x < r.Width(); ++x) {
                white += r.Pixel(x, y) == White;
            }
        }
        EXPECT_EQ(white, 0) << "style " << style;
    }
}

struct PixelCase {
    const char* name;
    int32_t style, W, H, x, y;
    uint32_t expected;
};

class GradientPixels : public testing::TestWithParam<PixelCase> {};

TEST_P(GradientPixels, BandColourAtPixel) {
    const PixelCase& c = GetParam();
    const Raster32 r = Paint(c.style, c.W, c.H);
    EXPECT_EQ(r.Pixel(c.x, c.y), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, GradientPixels,
    testing::Values(
        // Style 0, 1024 wide: bands of 4 columns.
        PixelCase{"s0_1024_first", 0, 1024, 8, 0, 0, Band(0, 255)},
        PixelCase{"s0_1024_col3", 0, 1024, 8, 3, 5, Band(0, 255)},
        PixelCase{"s0_1024_col4", 0, 1024, 8, 4, 5, Band(1, 255)},
        PixelCase{"s0_1024_col1020", 0, 1024, 8, 1020, 0, Band(255, 255)},
        PixelCase{"s0_1024_last", 0, 1024, 8, 1023, 7, Band(255, 255)},
        // Style 0, 100 wide: band 0 is empty, so column 0 has band 1; column 99 band 254.
        PixelCase{"s0_100_col0", 0, 100, 4, 0, 0, Band(1, 255)},
        PixelCase{"s0_100_col99", 0, 100, 4, 99, 3, Band(254, 255)},
        // Style 1: the same on rows.
        PixelCase{"s1_top", 1, 8, 1024, 3, 3, Band(0, 255)},
        PixelCase{"s1_row4", 1, 8, 1024, 3, 4, Band(1, 255)},
        PixelCase{"s1_bottom", 1, 8, 1024, 0, 1023, Band(255, 255)},
        // Style 2: the rings close on (W/2+2, H/2+2).
        PixelCase{"s2_centre", 2, 1024, 768, 514, 386, Band(155, 155)},
        // Style 3: the border has the start colour, the centre the end colour.
        PixelCase{"s3_border", 3, 1024, 768, 1023, 400, Band(0, 255)},
        PixelCase{"s3_ring1", 3, 1024, 768, 3, 400, Band(1, 255)},
        PixelCase{"s3_centre", 3, 1024, 768, 511, 383, Band(255, 255)},
        // Style 4 with H = 6: rows 0/5 start, 1/4 colour(1, 3), 2/3 end.
        PixelCase{"s4_row0", 4, 5, 6, 2, 0, Band(0, 3)}, PixelCase{"s4_row1", 4, 5, 6, 2, 1, Band(1, 3)},
        PixelCase{"s4_row2", 4, 5, 6, 2, 2, Band(3, 3)}, PixelCase{"s4_row3", 4, 5, 6, 2, 3, Band(3, 3)},
        PixelCase{"s4_row4", 4, 5, 6, 2, 4, Band(1, 3)}, PixelCase{"s4_row5", 4, 5, 6, 2, 5, Band(0, 3)},
        // Odd height: one middle row in the end colour.
        PixelCase{"s4_odd_middle", 4, 3, 7, 0, 3, Band(3, 3)},
        // Style 4 with H = 1 and style 5 with W = 1 paint nothing.
        PixelCase{"s4_h1", 4, 9, 1, 4, 0, White}, PixelCase{"s5_w1", 5, 1, 9, 0, 4, White},
        PixelCase{"s5_col0", 5, 6, 3, 0, 1, Band(0, 3)}, PixelCase{"s5_col2", 5, 6, 3, 2, 1, Band(3, 3)},
        PixelCase{"s5_col4", 5, 6, 3, 4, 1, Band(1, 3)},
        // Style 10: top-left and bottom-right corners start, the others end.
        PixelCase{"s10_tl", 10, 1024, 768, 0, 0, Band(0, 255)},
        PixelCase{"s10_br", 10, 1024, 768, 1023, 767, Band(0, 255)},
        PixelCase{"s10_tr", 10, 1024, 768, 1023, 0, Band(255, 255)},
        PixelCase{"s10_bl", 10, 1024, 768, 0, 767, Band(255, 255)},
        // Style 12: the corners off the diagonal start; next to its middle the end colour is near.
        PixelCase{"s12_tl", 12, 1024, 768, 0, 0, Band(0, 255)},
        PixelCase{"s12_br", 12, 1024, 768, 1023, 767, Band(0, 255)},
        PixelCase{"s12_middle", 12, 1024, 768, 511, 383, Band(254, 255)},
        // A style number outside the table paints nothing.
        PixelCase{"unknown", 7, 10, 10, 5, 5, White}),
    [](const testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

TEST(DrawGradient, Style0BandEdgesFollowMulDiv) {
    const Raster32 r = Paint(0, 100, 1);
    for (int32_t i = 0; i <= 255; ++i) {
        const int32_t left = (i * 100 + 128) / 256;
        const int32_t right = ((i + 1) * 100 + 128) / 256;
        for (int32_t x = left; x < right; ++x) {
            // A later band never covers an earlier one here: the bands do not overlap.
            EXPECT_EQ(r.Pixel(x, 0), Band(i, 255)) << "band " << i << " column " << x;
        }
    }
}

TEST(DrawGradient, AreaLeftAndTopAreIgnored) {
    Raster32 r(40, 6);
    RasterSurface surface(r);
    DrawGradient(surface, 4, Start, End, {10, 10, 40, 6});
    EXPECT_EQ(r.Pixel(0, 0), Band(0, 3));
    EXPECT_EQ(r.Pixel(39, 5), Band(0, 3));
    EXPECT_EQ(r.Pixel(0, 2), Band(3, 3));
}

TEST(DrawGradient, PaintsOnlyTheAreaOfALargerSurface) {
    Raster32 r(20, 20);
    r.Fill(0xFF123456u);
    RasterSurface surface(r);
    DrawGradient(surface, 5, Start, End, {0, 0, 10, 10});
    EXPECT_EQ(r.Pixel(9, 9), Band(0, 5));
    EXPECT_EQ(r.Pixel(10, 9), 0xFF123456u);
    EXPECT_EQ(r.Pixel(9, 10), 0xFF123456u);
}

} // namespace
} // namespace tessaviro
