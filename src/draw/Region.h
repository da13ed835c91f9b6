#pragma once

#include "base/Rect.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tessaviro {

class Raster32;

// A set of pixels, used as a clipping mask when a frame reveals part of a slide.
//
// Stored as sorted, disjoint, non-touching spans per row, so set operations are a
// merge per row and a clipped copy is one memcpy per span. Coordinates may lie
// outside any raster; only a copy clips.
//
// Scan conversion rule for every shape: a pixel belongs to a shape when its centre
// (x + 0.5, y + 0.5) lies inside it. For a rectangle with integer corners this gives
// Left <= x < Right and Top <= y < Bottom, so right and bottom edges are exclusive
// for polygons and ellipses too, and shapes that share an edge neither overlap nor
// leave a gap.
class Region {
public:
    struct Span {
        int32_t Left;
        int32_t Right; // exclusive
        friend constexpr bool operator==(const Span&, const Span&) = default;
    };

    Region() = default; // empty

    static Region FromRect(const Rect& rect);

    // The rectangle (put in order first) with its corners cut by quarter-ellipses of full
    // width ellipseWidth and full height ellipseHeight, each clamped to the rectangle's
    // size. A corner size of 0 (or less) gives the plain rectangle; sizes at least the
    // rectangle's give the inscribed ellipse.
    static Region RoundRect(const Rect& rect, int32_t ellipseWidth, int32_t ellipseHeight);

    // The ellipse inscribed in rect.
    static Region Ellipse(const Rect& rect);

    // The polygon with these corners, filled by the non-zero winding rule. Fewer than
    // three corners or zero area give an empty region.
    static Region Polygon(std::span<const Point> corners);
    static Region Triangle(Point a, Point b, Point c);

    Region Intersected(const Region& other) const;
    Region United(const Region& other) const;
    Region Xored(const Region& other) const;
    // The pixels of this region that are not in other.
    Region Subtracted(const Region& other) const;

    // The union of many regions in one pass (cheaper than folding United).
    static Region UnionOf(std::span<const Region> regions);

    bool IsEmpty() const { return spans_.empty(); }
    // The smallest rectangle holding every pixel; (0, 0, 0, 0) when empty.
    Rect Bounds() const;
    bool Contains(int32_t x, int32_t y) const;
    int64_t Area() const;

    // Rows top_ .. top_ + RowCount() - 1 may hold spans; other rows are empty.
    int32_t Top() const { return top_; }
    int32_t RowCount() const { return rowStart_.empty() ? 0 : static_cast<int32_t>(rowStart_.size()) - 1; }
    std::span<const Span> RowSpans(int32_t y) const;

private:
    class Builder;
    enum class Op { And, Or, Xor, AndNot };
    static Region Combine(const Region& a, const Region& b, Op op);

    int32_t top_ = 0;
    std::vector<uint32_t> rowStart_; // RowCount() + 1 offsets into spans_
    std::vector<Span> spans_;
};

// Copies the pixels of source inside region onto the same positions of target; every
// other pixel of target keeps its value. Clipped to both rasters, so the work is
// limited to the region's bounding box.
void CopyThroughRegion(Raster32& target, const Raster32& source, const Region& region);

} // namespace tessaviro
