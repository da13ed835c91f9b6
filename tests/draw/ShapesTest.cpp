/*
 * Checks the three fill routines on small rasters. Picture turns a raster into a text grid, so a
 * whole layout is compared at once, and CountInk gives a total where only the count matters. The
 * cases cover exclusive right and bottom edges, clipping to the raster and to an optional clip
 * rectangle, degenerate shapes, the pixel-centre rule of polygons, and an ellipse given with its
 * corners swapped.
 */
#include "draw/Shapes.h"

#include "draw/Raster32.h"

#include <gtest/gtest.h>
#include <vector>

namespace tessaviro {
namespace {

constexpr uint32_t Ink = 0xFF102030u;

// The painted pixels as a string grid, '#' for ink, '.' otherwise.
std::string Picture(const Raster32& r) {
    std::string s;
    for (int32_t y = 0; y < r.Height(); ++y) {
        for (int32_t x = 0; x < r.Width(); ++x) {
            s += r.Pixel(x, y) == Ink ? '#' : '.';
        }
        s += '\n';
    }
    return s;
}

int32_t CountInk(const Raster32& r) {
    int32_t n = 0;
    for (int32_t y = 0; y < r.Height(); ++y) {
        for (int32_t x = 0; x < r.Width(); ++x) {
            n += r.Pixel(x, y) == Ink;
        }
    }
    return n;
}

TEST(Shapes, RectangleRightAndBottomAreExclusiveAndClipped) {
    Raster32 r(6, 4);
    // Right and bottom 3 lie just past the shape, so only columns 1–2 of rows 1–2 are painted.
    FillRect(r, {1, 1, 3, 3}, Ink);
    EXPECT_EQ(Picture(r), "......\n"
                          ".##...\n"
                          ".##...\n"
                          "......\n");
    Raster32 big(3, 3);
    // The rectangle reaches far past all four sides and is cut to the raster's 3 x 3 = 9 pixels.
    FillRect(big, {-5, -5, 50, 50}, Ink);
    EXPECT_EQ(CountInk(big), 9);
    Raster32 none(3, 3);
    // Zero width (left equal to right) paints nothing, and so does the next rectangle with its
    // corners reversed; unlike the ellipse below, a rectangle is not reordered.
    FillRect(none, {2, 2, 2, 3}, Ink);
    FillRect(none, {2, 2, 1, 1}, Ink);
    EXPECT_EQ(CountInk(none), 0);
}

TEST(Shapes, PolygonCoveringTheRasterFillsExactlyIt) {
    Raster32 r(7, 5);
    const std::vector<Point> quad = {{0, 0}, {7, 0}, {7, 5}, {0, 5}};
    FillPolygon(r, quad, Ink);
    EXPECT_EQ(CountInk(r), 35);

    // The same rectangle as a polygon inside a larger raster leaves column 7, row 5 alone.
    Raster32 wide(9, 7);
    FillPolygon(wide, quad, Ink);
    EXPECT_EQ(CountInk(wide), 35);
    EXPECT_NE(wide.Pixel(7, 0), Ink);
    EXPECT_NE(wide.Pixel(0, 5), Ink);
}

TEST(Shapes, PolygonWithVerticesOutsideIsClippedAndFlatOnePaintsNothing) {
    Raster32 r(4, 4);
    const std::vector<Point> huge = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
    FillPolygon(r, huge, Ink);
    EXPECT_EQ(CountInk(r), 16);

    Raster32 flat(4, 4);
    // The four points go out and back along one diagonal and enclose no area.
    const std::vector<Point> line = {{0, 4}, {2, 2}, {4, 0}, {2, 2}};
    FillPolygon(flat, line, Ink);
    EXPECT_EQ(CountInk(flat), 0);
}

TEST(Shapes, TriangleTakesPixelsWhoseCentresAreInside) {
    Raster32 r(4, 4);
    const std::vector<Point> tri = {{0, 0}, {4, 0}, {0, 4}};
    // Pixel (3, 0) has its centre at (3.5, 0.5), exactly on the edge x + y = 4, so it stays '.';
    // pixel (2, 0), centred at (2.5, 0.5), lies inside.
    FillPolygon(r, tri, Ink);
    // Centres on the slanted edge count as its right side and stay unpainted.
    EXPECT_EQ(Picture(r), "###.\n"
                          "##..\n"
                          "#...\n"
                          "....\n");
}

TEST(Shapes, EllipseStaysInsideItsBoundsAndIsSymmetric) {
    Raster32 r(12, 12);
    // Bounds 1 to 11 give a 10 x 10 ellipse: row 0, row 11 and columns 0 and 11 stay empty, and
    // the rows mirror left to right and top to bottom.
    FillEllipse(r, {1, 1, 11, 11}, Ink);
    EXPECT_EQ(Picture(r), "............\n"
                          "....####....\n"
                          "..########..\n"
                          "..########..\n"
                          ".##########.\n"
                          ".##########.\n"
                          ".##########.\n"
                          ".##########.\n"
                          "..########..\n"
                          "..########..\n"
                          "....####....\n"
                          "............\n");
    Raster32 swapped(12, 12);
    FillEllipse(swapped, {11, 11, 1, 1}, Ink);
    EXPECT_EQ(Picture(swapped), Picture(r));
}

TEST(Shapes, ClipRectangleNarrowsEveryShape) {
    const Rect clip{1, 1, 3, 3};
    Raster32 a(4, 4);
    FillRect(a, {0, 0, 4, 4}, Ink, clip);
    Raster32 b(4, 4);
    const std::vector<Point> quad = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    FillPolygon(b, quad, Ink, clip);
    Raster32 c(4, 4);
    // The ellipse is centred on (2, 2) with a radius of 6, so it covers the whole clip and the
    // clip alone decides the result.
    FillEllipse(c, {-4, -4, 8, 8}, Ink, clip);
    for (const Raster32* r : {&a, &b, &c}) {
        EXPECT_EQ(Picture(*r), "....\n"
                               ".##.\n"
                               ".##.\n"
                               "....\n");
    }
}

} // namespace
} // namespace tessaviro
