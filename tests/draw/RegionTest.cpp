/*
 * Checks that Region shapes and set operations agree with pixel-level rules. A pixel belongs to a
 * region when its centre, (x + 0.5, y + 0.5), lies strictly inside the shape; InsideRoundRect
 * models this rule independently of Region. Rectangles, rounded rectangles, ellipses, triangles
 * and nonzero-winding polygons are built and compared with that reference, with hand-counted
 * areas, or with each other through Xored and CountInside. CopyThroughRegion is checked to change
 * only pixels inside the region and within both rasters.
 */
#include "draw/Region.h"

#include "draw/Raster32.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaviro {
namespace {

// Independent reference: is the pixel centre strictly inside the rounded rectangle
// (corner ellipses of full size ew x eh, already clamped)?
bool InsideRoundRect(const Rect& r, double ew, double eh, int32_t x, int32_t y) {
    const double px = x + 0.5;
    const double py = y + 0.5;
    // Centres on an edge count as outside, which makes right and bottom exclusive.
    if (px <= r.Left || px >= r.Right || py <= r.Top || py >= r.Bottom) {
        return false;
    }
    // A zero corner width or height means there are no arcs, so the region is a plain rectangle.
    if (ew == 0 || eh == 0) {
        return true;
    }
    const double rx = ew / 2;
    const double ry = eh / 2;
    // Clamping the centre into the rectangle shrunk by the radii gives the nearest corner-ellipse
    // centre. Along a straight side, cx equals px, so only the distance across that side counts.
    const double cx = px < r.Left + rx ? r.Left + rx : (px > r.Right - rx ? r.Right - rx : px);
    const double cy = py < r.Top + ry ? r.Top + ry : (py > r.Bottom - ry ? r.Bottom - ry : py);
    const double dx = (px - cx) / rx;
    const double dy = (py - cy) / ry;
    // The small epsilon puts centres that lie exactly on an arc outside.
    return dx * dx + dy * dy < 1.0 - 1e-12;
}

// A count of 0 over an Xored region shows that the two regions contain exactly the same pixels.
int64_t CountInside(const Region& region, const Rect& area) {
    int64_t n = 0;
    for (int32_t y = area.Top; y < area.Bottom; ++y) {
        for (int32_t x = area.Left; x < area.Right; ++x) {
            n += region.Contains(x, y) ? 1 : 0;
        }
    }
    return n;
}

TEST(Region, RectangleHasExclusiveRightAndBottom) {
    const Region r = Region::FromRect({2, 3, 6, 5});
    EXPECT_EQ(r.Bounds(), (Rect{2, 3, 6, 5}));
    // A width of 4 times a height of 2 gives 8 pixels.
    EXPECT_EQ(r.Area(), 8);
    EXPECT_TRUE(r.Contains(2, 3));
    EXPECT_TRUE(r.Contains(5, 4));
    EXPECT_FALSE(r.Contains(6, 4));
    EXPECT_FALSE(r.Contains(5, 5));
    EXPECT_FALSE(r.Contains(1, 3));
    EXPECT_TRUE(Region::FromRect({5, 5, 5, 9}).IsEmpty());
    // FromRect does not reorder a rectangle whose right is left of its left; it is simply empty,
    // unlike RoundRect below.
    EXPECT_TRUE(Region::FromRect({5, 5, 2, 9}).IsEmpty());
}

TEST(Region, RoundRectMatchesCornerEllipses) {
    struct Case {
        Rect rect;
        int32_t ew, eh;
    };
    const Case cases[] = {
        {{0, 0, 20, 10}, 8, 6},     {{-3, 4, 40, 31}, 13, 9}, {{0, 0, 21, 17}, 21, 17},
        {{0, 0, 16, 16}, 100, 100}, {{5, 5, 9, 30}, 4, 40},   {{0, 0, 1, 1}, 1, 1},
    };
    for (const Case& c : cases) {
        const Region region = Region::RoundRect(c.rect, c.ew, c.eh);
        // The reference needs the corner sizes clamped to the rectangle in the same way RoundRect
        // clamps them; with {0, 0, 16, 16} and 100 x 100 the result is the inscribed circle.
        const double ew = std::min(c.ew, c.rect.Width());
        const double eh = std::min(c.eh, c.rect.Height());
        for (int32_t y = c.rect.Top - 2; y < c.rect.Bottom + 2; ++y) {
            for (int32_t x = c.rect.Left - 2; x < c.rect.Right + 2; ++x) {
                ASSERT_EQ(region.Contains(x, y), InsideRoundRect(c.rect, ew, eh, x, y))
                    << "rect " << c.rect.Left << "," << c.rect.Top << " ew " << c.ew << " at " << x << ","
                    << y;
            }
        }
    }
}

TEST(Region, RoundRectCornersAreCutAndSidesKept) {
    // Corner radii are 4 by 3. Pixel (4, 0) has its centre at x 4.5, past the arc's centre at x 4,
    // so only its vertical distance 2.5 / 3 counts and it is inside.
    const Region r = Region::RoundRect({0, 0, 20, 10}, 8, 6);
    for (const Point corner : {Point{0, 0}, Point{19, 0}, Point{0, 9}, Point{19, 9}}) {
        EXPECT_FALSE(r.Contains(corner.X, corner.Y)) << corner.X << "," << corner.Y;
    }
    // The straight parts of the sides are whole: top edge between the corner arcs,
    // left edge between them, and the centre rows run the full width.
    EXPECT_TRUE(r.Contains(4, 0));
    EXPECT_TRUE(r.Contains(15, 0));
    EXPECT_TRUE(r.Contains(0, 3));
    EXPECT_TRUE(r.Contains(19, 6));
    EXPECT_FALSE(r.Contains(20, 5));
    EXPECT_FALSE(r.Contains(10, 10));
    // Four-fold symmetric.
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            EXPECT_EQ(r.Contains(x, y), r.Contains(19 - x, y));
            EXPECT_EQ(r.Contains(x, y), r.Contains(x, 9 - y));
        }
    }
}

TEST(Region, RoundRectIsPutInOrderAndClamped) {
    // Swapped corners must give the same pixels, so RoundRect puts the rectangle in order before
    // building it.
    const Region ordered = Region::RoundRect({0, 0, 30, 20}, 10, 8);
    const Region reversed = Region::RoundRect({30, 20, 0, 0}, 10, 8);
    EXPECT_EQ(CountInside(ordered.Xored(reversed), {-5, -5, 40, 30}), 0);
    // Corner sizes of at least the rectangle give the inscribed ellipse; 0 the rectangle.
    EXPECT_EQ(CountInside(Region::RoundRect({0, 0, 30, 20}, 500, 900).Xored(Region::Ellipse({0, 0, 30, 20})),
                          {-5, -5, 40, 30}),
              0);
    // Either corner size being 0 gives the full 30 x 20 = 600 pixels.
    EXPECT_EQ(Region::RoundRect({0, 0, 30, 20}, 0, 0).Area(), 600);
    EXPECT_EQ(Region::RoundRect({0, 0, 30, 20}, 12, 0).Area(), 600);
}

TEST(Region, TrianglesSharingAnEdgeTileWithoutGapOrOverlap) {
    // The diagonal's pixel centres (x + y = 9) belong to exactly one of the two halves.
    const Region upper = Region::Triangle({0, 0}, {0, 10}, {10, 0});
    const Region lower = Region::Triangle({10, 0}, {0, 10}, {10, 10});
    // The 45 pixels with x + y ≤ 8 go to the upper triangle; the lower one gets the other 55,
    // which include the 10 diagonal centres.
    EXPECT_EQ(upper.Area(), 45);
    EXPECT_EQ(lower.Area(), 55);
    // No overlap and a union of 100 together show that each pixel falls in exactly one half.
    EXPECT_TRUE(upper.Intersected(lower).IsEmpty());
    EXPECT_EQ(upper.United(lower).Area(), 100);
    EXPECT_EQ(upper.United(lower).Bounds(), (Rect{0, 0, 10, 10}));
    // Right and bottom edges are exclusive: a right triangle on (0,0)-(10,10) never reaches x = 10 or y = 10.
    const Region right = Region::Triangle({0, 0}, {10, 0}, {10, 10});
    EXPECT_EQ(right.Bounds(), (Rect{0, 0, 10, 10})); // (0, 0) lies on the left edge: inside
    EXPECT_TRUE(right.Contains(9, 0));
    EXPECT_FALSE(right.Contains(10, 0));
    EXPECT_TRUE(right.Contains(9, 9));
    EXPECT_FALSE(right.Contains(9, 10));
}

TEST(Region, DegenerateTrianglesAreEmpty) {
    // Each of these three-point sets is collinear or repeats a point, so they enclose zero area.
    EXPECT_TRUE(Region::Triangle({0, 0}, {0, 0}, {0, 0}).IsEmpty());
    EXPECT_TRUE(Region::Triangle({0, 0}, {5, 5}, {10, 10}).IsEmpty());
    EXPECT_TRUE(Region::Triangle({3, 7}, {3, 7}, {40, 7}).IsEmpty());
    EXPECT_TRUE(Region::Triangle({0, 0}, {0, 0}, {50, 0}).IsEmpty());
}

TEST(Region, PolygonUsesNonZeroWinding) {
    // A five-pointed star drawn in one stroke: its centre pentagon has winding 2, so an
    // even-odd fill would leave it empty.
    const Point star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    const Region r = Region::Polygon(star);
    EXPECT_TRUE(r.Contains(50, 50));
    EXPECT_TRUE(r.Contains(50, 5));
    // This point lies between two of the star's lower arms, outside every part of the star.
    EXPECT_FALSE(r.Contains(10, 80));
    // Orientation does not matter.
    const Point reversed[] = {{21, 90}, {98, 35}, {2, 35}, {79, 90}, {50, 0}};
    EXPECT_EQ(CountInside(r.Xored(Region::Polygon(reversed)), {0, 0, 100, 100}), 0);
}

TEST(Region, TriangleFarOutsideTheRasterIsKeptExactly) {
    const Region r = Region::Triangle({0, 0}, {0, 1200}, {1600, 0});
    // Row 0's centre at y 0.5 meets the hypotenuse at x = 1600 × (1 − 0.5 / 1200) ≈ 1599.33, so
    // column 1598 is the last one inside and the right bound is 1599.
    EXPECT_EQ(r.Bounds(), (Rect{0, 0, 1599, 1200}));
    // Hypotenuse through (800, 600): the pixel just left of it is in, the one on it out.
    EXPECT_TRUE(r.Contains(798, 600));
    EXPECT_FALSE(r.Contains(800, 600));
}

using SetOp = std::function<bool(bool, bool)>;

TEST(Region, SetOperationsAgreeWithPixelLogic) {
    // The shapes overlap each other partly, nest, and include an empty region. Each operation is
    // run on every ordered pair, including a shape with itself.
    const Region shapes[] = {
        Region::Ellipse({0, 0, 40, 30}),   Region::Triangle({-5, 35}, {30, -8}, {44, 33}),
        Region::FromRect({10, 5, 25, 20}), Region::RoundRect({5, 10, 45, 28}, 20, 12),
        Region::Ellipse({15, 12, 16, 13}), Region(),
    };
    struct Op {
        std::string name;
        std::function<Region(const Region&, const Region&)> apply;
        SetOp logic;
    };
    const Op ops[] = {
        {"and", [](const Region& a, const Region& b) { return a.Intersected(b); },
         [](bool a, bool b) { return a && b; }},
        {"or", [](const Region& a, const Region& b) { return a.United(b); },
         [](bool a, bool b) { return a || b; }},
        {"xor", [](const Region& a, const Region& b) { return a.Xored(b); },
         [](bool a, bool b) { return a != b; }},
        {"minus", [](const Region& a, const Region& b) { return a.Subtracted(b); },
         [](bool a, bool b) { return a && !b; }},
        {"unionof",
         [](const Region& a, const Region& b) {
             // UnionOf takes a whole array, so two regions are wrapped in one to compare it with
             // United.
             const Region both[] = {a, b};
             return Region::UnionOf(both);
         },
         [](bool a, bool b) { return a || b; }},
    };
    for (const Op& op : ops) {
        for (size_t i = 0; i < std::size(shapes); ++i) {
            for (size_t j = 0; j < std::size(shapes); ++j) {
                const Region result = op.apply(shapes[i], shapes[j]);
                // The sampled grid, x −10 to 49 and y −10 to 39, encloses the bounds of every
                // shape, so pixels outside all shapes are checked too.
                for (int32_t y = -10; y < 40; ++y) {
                    for (int32_t x = -10; x < 50; ++x) {
                        ASSERT_EQ(result.Contains(x, y),
                                  op.logic(shapes[i].Contains(x, y), shapes[j].Contains(x, y)))
                            << op.name << " " << i << "," << j << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(Region, XorOfEllipsesIsARing) {
    const Region outer = Region::Ellipse({0, 0, 40, 40});
    const Region inner = Region::Ellipse({10, 10, 30, 30});
    const Region ring = outer.Xored(inner);
    // The inner ellipse lies wholly inside the outer one, so their xor has exactly the outer area
    // minus the inner area.
    EXPECT_EQ(ring.Area(), outer.Area() - inner.Area());
    EXPECT_FALSE(ring.Contains(20, 20));
    EXPECT_TRUE(ring.Contains(5, 20));
    EXPECT_TRUE(ring.Contains(20, 35));
    EXPECT_FALSE(ring.Contains(0, 0));
    // Each row of the ring's middle band has two spans, one on each side of the hole.
    EXPECT_EQ(ring.RowSpans(20).size(), 2u);
}

TEST(Region, CopyChangesOnlyPixelsInsideAndClipsToRasters) {
    Raster32 source(30, 20);
    source.Fill(0xFF112233u);
    Raster32 target(25, 25);
    target.Fill(0xFF000000u);
    // The ellipse reaches past both rasters. The added strip spans rows 22 to 29, which are below
    // the 20-row source, so those rows must stay unchanged.
    const Region region = Region::Ellipse({-10, -10, 50, 40}).United(Region::FromRect({-100, 22, 100, 30}));
    CopyThroughRegion(target, source, region);
    for (int32_t y = 0; y < 25; ++y) {
        for (int32_t x = 0; x < 25; ++x) {
            // Columns need no limit here because the 25-wide target is narrower than the 30-wide
            // source.
            const bool copied = y < 20 && region.Contains(x, y);
            ASSERT_EQ(target.Pixel(x, y), copied ? 0xFF112233u : 0xFF000000u) << x << "," << y;
        }
    }
    // An empty region or an empty raster is a no-op.
    CopyThroughRegion(target, source, Region());
    Raster32 none;
    CopyThroughRegion(none, source, region);
    CopyThroughRegion(target, none, region);
}

} // namespace
} // namespace tessaviro
