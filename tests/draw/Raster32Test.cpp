#include <gtest/gtest.h>

#include "draw/DrawSurface.h"
#include "draw/Raster32.h"

namespace tessaviro {
namespace {

Raster32 Numbered(int32_t w, int32_t h) {
    Raster32 r(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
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
    EXPECT_EQ(dst.Pixel(2, 0), 1u);
    EXPECT_EQ(dst.Pixel(3, 3), 101u);
}

TEST(Raster32, EmptyRectanglesCopyNothing) {
    const Raster32 src = Numbered(3, 3);
    Raster32 dst(3, 3);
    dst.CopyFrom(src, {0, 0, 0, 3}, {0, 0, 3, 3});
    dst.CopyFrom(src, {0, 0, 3, 3}, {1, 1, 1, 2});
    EXPECT_EQ(dst.Pixel(2, 2), 0u);
}

TEST(RasterSurface, ReadIntoSnapshotsOneToOne) {
    Raster32 screen = Numbered(6, 4);
    Raster32 snapshot(3, 2);
    screen.Surface().ReadInto({0, 0, 3, 2}, snapshot);
    EXPECT_EQ(snapshot.Pixel(2, 1), 102u);
}

} // namespace
} // namespace tessaviro
