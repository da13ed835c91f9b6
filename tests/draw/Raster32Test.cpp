/*
 * Checks Raster32 pixel storage and its CopyFrom, which maps a source rectangle onto a destination
 * rectangle. When the two rectangles are the same size the copy is one to one. Otherwise it takes
 * the nearest pixel and must match ReferenceScaledCopy pixel for pixel. Further tests cover
 * zero-filled allocation for small and screen-sized rasters, deep copies, shared copies that
 * separate on write, empty rectangles, and reading a region of a surface into a raster.
 */
#include "draw/Raster32.h"

#include "draw/DrawSurface.h"
#include "draw/support/ScaledCopyReference.h"

#include <gtest/gtest.h>
#include <utility>

namespace tessaviro {
namespace {

using testing_support::ReferenceScaledCopy;

Raster32 Numbered(int32_t w, int32_t h) {
    Raster32 r(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Each value reads back as y * 100 + x, so a pixel's value shows its source
            // coordinates while the width stays below 100.
            r.SetPixel(x, y, static_cast<uint32_t>(y * 100 + x));
        }
    }
    return r;
}

TEST(Raster32, NewRasterIsAllZero) {
    Raster32 r(5, 3);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(r.Pixel(x, y), 0u);
        }
    }
}

TEST(Raster32, OneToOneCopyIsClippedToBothRasters) {
    const Raster32 src = Numbered(4, 4);
    Raster32 dst(4, 4);
    dst.Fill(0xFFFFFFFFu);
    // Source (2,2)-(6,6) runs past the source; destination (-1,-1) runs past the target.
    dst.CopyFrom(src, {2, 2, 6, 6}, {-1, -1, 3, 3});
    // Only destination (0..1, 0..1) gets source (3, 3)...: dx = 3.
    EXPECT_EQ(dst.Pixel(0, 0), 303u);
    EXPECT_EQ(dst.Pixel(1, 0), 0xFFFFFFFFu); // source column 4 does not exist
    EXPECT_EQ(dst.Pixel(2, 2), 0xFFFFFFFFu);
}

TEST(Raster32, ScaledCopyTakesNearestPixel) {
    const Raster32 src = Numbered(2, 2);
    Raster32 dst(4, 4);
    dst.CopyFrom(src, {0, 0, 2, 2}, {0, 0, 4, 4});
    EXPECT_EQ(dst.Pixel(0, 0), 0u);
    EXPECT_EQ(dst.Pixel(1, 1), 0u);
    // Doubling turns each source pixel into a 2 x 2 block: destination (2, 0) reads source (1, 0)
    // = 1, and destination (3, 3) reads source (1, 1) = 101.
    EXPECT_EQ(dst.Pixel(2, 0), 1u);
    EXPECT_EQ(dst.Pixel(3, 3), 101u);
}

TEST(Raster32, ScaledCopyEqualsThePixelByPixelRule) {
    struct Case {
        const char* name;
        Rect src;
        Rect dst;
    };
    // Source 203 x 61, destination 157 x 89: odd sizes, so blocks of 8 leave tails.
    const Case cases[] = {
        {"shrunk by less than half", {0, 0, 203, 61}, {3, 2, 150, 60}},
        {"shrunk to a sliver", {0, 0, 203, 61}, {10, 10, 19, 13}},
        {"shrunk by more than half", {0, 0, 203, 61}, {0, 0, 61, 20}},
        {"grown", {17, 5, 40, 19}, {0, 0, 157, 89}},
        {"source running past its raster", {150, 40, 260, 90}, {0, 0, 90, 40}},
        {"source starting before its raster", {-30, -7, 100, 50}, {5, 5, 120, 80}},
        {"destination past every edge", {0, 0, 203, 61}, {-40, -9, 190, 120}},
        {"last columns of the source row", {140, 0, 203, 61}, {0, 0, 50, 30}},
        {"one column smeared", {7, 0, 8, 61}, {0, 0, 100, 89}},
        {"one to one across, stretched down", {20, 0, 120, 30}, {0, 0, 100, 89}},
        {"half of a quarter", {101, 30, 203, 61}, {60, 40, 111, 56}},
    };
    Raster32 src(203, 61);
    for (int32_t y = 0; y < 61; ++y) {
        for (int32_t x = 0; x < 203; ++x) {
            // The low byte holds x (at most 202) and the next byte holds y, so every source pixel
            // is distinct and opaque.
            src.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(y << 8 | x));
        }
    }
    for (const Case& c : cases) {
        Raster32 got(157, 89);
        // This fill survives wherever a copy does not write, so both implementations must also
        // agree on which pixels they leave alone.
        got.Fill(0x12345678u);
        // Copy makes a separate buffer, so got and want start equal but are written independently.
        Raster32 want = got.Copy();
        got.CopyFrom(src, c.src, c.dst);
        ReferenceScaledCopy(want, src, c.src, c.dst);
        EXPECT_TRUE(got.Image() == want.Image()) << c.name;
    }
}

TEST(Raster32, LargeRastersStartZeroAndCopiesAreTheirOwn) {
    // Screen-sized rasters take their memory another way than small ones.
    for (const auto& [w, h] : {std::pair{7, 3}, std::pair{1920, 1080}}) {
        Raster32 r(w, h);
        EXPECT_EQ(r.Pixel(0, 0), 0u);
        EXPECT_EQ(r.Pixel(w - 1, h - 1), 0u);
        r.SetPixel(w - 1, h - 1, 5u);
        Raster32 copy = r.Copy();
        copy.SetPixel(w - 1, h - 1, 6u);
        EXPECT_EQ(r.Pixel(w - 1, h - 1), 5u) << w;
        EXPECT_EQ(copy.Pixel(w - 1, h - 1), 6u) << w;
        Raster32 shared = r; // implicitly shared, then detached by the write
        shared.SetPixel(0, 0, 7u);
        EXPECT_EQ(r.Pixel(0, 0), 0u) << w;
    }
    // Memory handed back is handed out again, and still reads as a new raster.
    for (int round = 0; round < 3; ++round) {
        Raster32 used(1920, 1080);
        used.Fill(0xDEADBEEFu);
    }
    const Raster32 fresh(1920, 1080);
    // Sampling every 7th row and 5th column keeps the check fast; the last pixel is checked
    // separately below.
    for (int32_t y = 0; y < 1080; y += 7) {
        for (int32_t x = 0; x < 1920; x += 5) {
            ASSERT_EQ(fresh.Pixel(x, y), 0u) << x << "," << y;
        }
    }
    EXPECT_EQ(fresh.Pixel(1919, 1079), 0u);
}

TEST(Raster32, EmptyRectanglesCopyNothing) {
    const Raster32 src = Numbered(3, 3);
    Raster32 dst(3, 3);
    // The source rectangle here is zero pixels wide, and in the next call the destination is zero
    // wide, so both calls must leave the zero-filled destination as it is.
    dst.CopyFrom(src, {0, 0, 0, 3}, {0, 0, 3, 3});
    dst.CopyFrom(src, {0, 0, 3, 3}, {1, 1, 1, 2});
    EXPECT_EQ(dst.Pixel(2, 2), 0u);
}

TEST(RasterSurface, ReadIntoSnapshotsOneToOne) {
    Raster32 screen = Numbered(6, 4);
    Raster32 snapshot(3, 2);
    screen.Surface().ReadInto({0, 0, 3, 2}, snapshot);
    // Snapshot (2, 1) receives screen (2, 1), whose value is 1 * 100 + 2.
    EXPECT_EQ(snapshot.Pixel(2, 1), 102u);
}

} // namespace
} // namespace tessaviro
