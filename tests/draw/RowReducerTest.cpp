/*
 * Checks RowReducer, which is built from a source width and height and an output raster. Source
 * rows are fed through PushRow one at a time, top to bottom, and Finish completes the output. The
 * Reduce helper can stop after fewer rows than the declared height, which models a source that
 * ends early. The tests cover uniform input, exact halving, one-to-one sizes, a size ratio that is
 * not a whole number, and rows that never arrive.
 */
#include "draw/RowReducer.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace tessaviro {
namespace {

Raster32 Reduce(const std::vector<std::vector<uint32_t>>& rows, int32_t w, int32_t h, size_t deliver) {
    Raster32 out(w, h);
    // The first row's length sets the source width, so rows must not be empty, and deliver must
    // not exceed rows.size().
    RowReducer reducer(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), out);
    for (size_t y = 0; y < deliver; ++y) {
        reducer.PushRow(rows[y].data());
    }
    reducer.Finish();
    return out;
}

TEST(RowReducer, SolidStaysSolidAndEverySizeIsFilled) {
    const std::vector<std::vector<uint32_t>> rows(7, std::vector<uint32_t>(9, 0xFF336699u));
    // Output sizes run from 5 × 4 up to the full 9 × 7, so both reduction and one-to-one copying
    // must keep a solid colour exact.
    for (int32_t w = 5; w <= 9; ++w) {
        for (int32_t h = 4; h <= 7; ++h) {
            const Raster32 out = Reduce(rows, w, h, rows.size());
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    ASSERT_EQ(out.Pixel(x, y), 0xFF336699u) << w << "x" << h << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(RowReducer, HalvingAveragesPairsAndOneToOneCopies) {
    // Columns alternate black and white: halving gives mid grey everywhere.
    std::vector<std::vector<uint32_t>> rows(4, std::vector<uint32_t>(8));
    for (auto& row : rows) {
        for (size_t x = 0; x < row.size(); ++x) {
            row[x] = x % 2 ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    const Raster32 half = Reduce(rows, 4, 2, rows.size());
    for (int32_t x = 0; x < 4; ++x) {
        const uint32_t blue = half.Pixel(x, 1) & 0xFF;
        // Each output pixel averages one black and one white column. The tolerance of 1 allows the
        // result to round to 127 or 128.
        EXPECT_NEAR(static_cast<int>(blue), 128, 1) << x;
    }
    const Raster32 same = Reduce(rows, 8, 4, rows.size());
    // At the same size, column 3 is odd and therefore white, and column 4 is black.
    EXPECT_EQ(same.Pixel(3, 2), 0xFFFFFFFFu);
    EXPECT_EQ(same.Pixel(4, 2), 0xFF000000u);
}

TEST(RowReducer, GradientStaysOrderedAndMissingRowsAreBlack) {
    std::vector<std::vector<uint32_t>> rows(10, std::vector<uint32_t>(200));
    for (auto& row : rows) {
        for (size_t x = 0; x < row.size(); ++x) {
            row[x] = 0xFF000000u | static_cast<uint32_t>(x);
        }
    }
    const Raster32 out = Reduce(rows, 150, 6, 5); // the source stops after 5 rows
    for (int32_t x = 1; x < 150; ++x) {
        // Shrinking 200 columns to 150 is not a whole-number ratio; the blue ramp must still never
        // decrease from left to right.
        EXPECT_GE(out.Pixel(x, 0) & 0xFF, out.Pixel(x - 1, 0) & 0xFF);
    }
    // Output row 5 corresponds to source rows beyond the five delivered, so it holds opaque black.
    EXPECT_EQ(out.Pixel(10, 5), 0xFF000000u);
}

} // namespace
} // namespace tessaviro
