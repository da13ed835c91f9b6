/*
 * Fills rectangles, polygons and ellipses under one pixel-centre rule. Each shape is turned, row
 * by row, into half-open spans [x0, x1) of pixels whose centres fall inside it. The spans are cut
 * to the intersection of the raster bounds and the clip rectangle, and FillSpan writes them. The
 * overloads without a clip pass the raster's own bounds.
 */
#include "draw/Shapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessaviro {
namespace {

// Fills [x0, x1) of row y, already clipped.
inline void FillSpan(Raster32& target, int32_t y, int32_t x0, int32_t x1, uint32_t pixel) {
    // Clipping can leave x0 >= x1; such spans write nothing.
    if (x0 < x1) {
        std::fill_n(target.Row(y) + x0, x1 - x0, pixel);
    }
}

Rect Clipped(const Raster32& target, const Rect& clip) {
    return target.Bounds().Intersected(clip);
}

// First pixel index whose centre (i + 0.5) is at or right of the edge position v.
inline int64_t FirstCentreAtOrAfter(double v) {
    // Example: an edge at 2.5 gives ceil(2.0) = 2, so pixel 2, whose centre sits on the edge,
    // counts; 2.6 gives 3. Using it for both ends makes the left end inclusive and the right end
    // exclusive.
    return static_cast<int64_t>(std::ceil(v - 0.5));
}

} // namespace

void FillRect(Raster32& target, const Rect& rect, uint32_t pixel) {
    FillRect(target, rect, pixel, target.Bounds());
}

void FillRect(Raster32& target, const Rect& rect, uint32_t pixel, const Rect& clip) {
    const Rect r = rect.Intersected(Clipped(target, clip));
    if (r.IsEmpty()) {
        return;
    }
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        FillSpan(target, y, r.Left, r.Right, pixel);
    }
}

void FillPolygon(Raster32& target, std::span<const Point> vertices, uint32_t pixel) {
    FillPolygon(target, vertices, pixel, target.Bounds());
}

void FillPolygon(Raster32& target, std::span<const Point> vertices, uint32_t pixel, const Rect& clip) {
    const Rect area = Clipped(target, clip);
    // Fewer than three vertices enclose nothing; an empty clip area leaves nothing to paint.
    if (vertices.size() < 3 || area.IsEmpty()) {
        return;
    }
    int64_t minY = vertices[0].Y;
    int64_t maxY = vertices[0].Y;
    for (const Point& p : vertices) {
        minY = std::min<int64_t>(minY, p.Y);
        maxY = std::max<int64_t>(maxY, p.Y);
    }
    // Rows are limited to the vertices' vertical extent, since rows outside it have no centre
    // inside the shape, and then to the clip area.
    const int32_t y0 = static_cast<int32_t>(std::max<int64_t>(minY, area.Top));
    const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(maxY, area.Bottom));
    std::vector<double> crossings;
    crossings.reserve(vertices.size());
    const size_t n = vertices.size();
    for (int32_t y = y0; y < y1; ++y) {
        // Sample the row at its pixel centres; an edge counts for centres with
        // top <= yc < bottom, so shared vertices are counted once.
        const double yc = y + 0.5;
        crossings.clear();
        for (size_t i = 0; i < n; ++i) {
            const Point& a = vertices[i];
            const Point& b = vertices[(i + 1) % n];
            // Horizontal edges cross no row centre, and skipping them also avoids dividing by zero
            // in t below.
            if (a.Y == b.Y) {
                continue;
            }
            const bool down = a.Y < b.Y;
            const double top = down ? a.Y : b.Y;
            const double bottom = down ? b.Y : a.Y;
            // The half-open test counts a vertex shared by two edges for only one of them, so the
            // crossings stay paired.
            if (yc < top || yc >= bottom) {
                continue;
            }
            // Example: for the edge from (0, 0) to (10, 4) on row 1, yc = 1.5, t = 0.375 and the
            // crossing is at x = 3.75.
            const double t = (yc - a.Y) / (static_cast<double>(b.Y) - a.Y);
            crossings.push_back(a.X + t * (static_cast<double>(b.X) - a.X));
        }
        std::sort(crossings.begin(), crossings.end());
        // Sorted crossings are taken in pairs, which is the even-odd rule. An odd crossing left
        // over at the end is ignored.
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // A crossing at 3.75 starts the span at ceil(3.25) = 4.
            const int64_t x0 = std::max<int64_t>(FirstCentreAtOrAfter(crossings[i]), area.Left);
            const int64_t x1 = std::min<int64_t>(FirstCentreAtOrAfter(crossings[i + 1]), area.Right);
            FillSpan(target, y, static_cast<int32_t>(x0), static_cast<int32_t>(x1), pixel);
        }
    }
}

void FillEllipse(Raster32& target, const Rect& bounds, uint32_t pixel) {
    FillEllipse(target, bounds, pixel, target.Bounds());
}

void FillEllipse(Raster32& target, const Rect& bounds, uint32_t pixel, const Rect& clip) {
    // After normalising, Left <= Right and Top <= Bottom, so the radii below are not negative.
    const Rect b = bounds.Normalized();
    const Rect area = Clipped(target, clip);
    if (b.IsEmpty() || area.IsEmpty()) {
        return;
    }
    const double cx = (static_cast<double>(b.Left) + b.Right) / 2.0;
    const double cy = (static_cast<double>(b.Top) + b.Bottom) / 2.0;
    const double rx = (static_cast<double>(b.Right) - b.Left) / 2.0;
    const double ry = (static_cast<double>(b.Bottom) - b.Top) / 2.0;
    const int32_t y0 = std::max(b.Top, area.Top);
    const int32_t y1 = std::min(b.Bottom, area.Bottom);
    for (int32_t y = y0; y < y1; ++y) {
        // Example: bounds with rows 0 to 10 give cy = 5 and ry = 5. Row 0 gives dy = (0.5 - 5) / 5
        // = -0.9 and q = 0.19.
        const double dy = (y + 0.5 - cy) / ry;
        const double q = 1.0 - dy * dy;
        // A negative q means the row centre lies above or below the ellipse, so the row gets no
        // span.
        if (q < 0.0) {
            continue;
        }
        // Half the chord width at this row's centre, from x^2 / rx^2 + dy^2 = 1.
        const double half = rx * std::sqrt(q);
        // Centres strictly inside [cx - half, cx + half): the span is symmetric about cx.
        const int64_t x0 = std::max<int64_t>(FirstCentreAtOrAfter(cx - half), area.Left);
        const int64_t x1 = std::min<int64_t>(FirstCentreAtOrAfter(cx + half), area.Right);
        FillSpan(target, y, static_cast<int32_t>(x0), static_cast<int32_t>(x1), pixel);
    }
}

} // namespace tessaviro
