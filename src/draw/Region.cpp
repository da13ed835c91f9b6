/*
 * Turns rectangles, rounded rectangles, ellipses and polygons into per-row span lists by testing
 * pixel centres row by row, and combines regions by walking the span edges of each row in x order.
 * Every region is assembled through Builder, which merges touching spans within a row and trims
 * empty rows at both ends. So each result keeps the sorted, disjoint, non-touching form that
 * RowSpans, Bounds and Contains rely on. CopyThroughRegion then uses those spans to copy pixels
 * between two rasters.
 */
#include "draw/Region.h"

#include "draw/Raster32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tessaviro {
namespace {

// Smallest integer not below num / den, for den > 0.
int64_t CeilDiv(int64_t num, int64_t den) {
    // Division truncates toward zero, which is already the ceiling for a negative quotient, so
    // only a positive num with a remainder needs one added: 7/2 gives 3 then 4, while -7/2 gives
    // -3, the ceiling of -3.5.
    const int64_t q = num / den;
    return (num % den != 0 && num > 0) ? q + 1 : q;
}

// Brings the 64-bit polygon crossing positions back into the int32 range that spans hold.
int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

// Appends rows from top to bottom; within a row spans must arrive in ascending Left
// order, and overlapping or touching spans are merged so the result stays canonical.
class Region::Builder {
public:
    // rowStart_ begins with offset 0, so row r's spans are always [rowStart_[r], rowStart_[r + 1])
    // once EndRow has closed it.
    explicit Builder(int32_t top) {
        region_.top_ = top;
        region_.rowStart_.push_back(0);
    }

    // Spans of zero or negative width are dropped, so callers may pass empty intervals without
    // checking.
    void Add(int32_t left, int32_t right) {
        if (right <= left) {
            return;
        }
        auto& spans = region_.spans_;
        // The last span is merged with the new one only when it belongs to the open row (it lies
        // past that row's start offset) and reaches the new left edge. For example, Add(2, 5) then
        // Add(5, 8) leaves one span (2, 8).
        if (spans.size() > region_.rowStart_.back() && spans.back().Right >= left) {
            spans.back().Right = std::max(spans.back().Right, right);
            return;
        }
        spans.push_back({left, right});
    }

    // Must be called once per row, empty rows included; otherwise every later row's spans would be
    // filed under the wrong y.
    void EndRow() { region_.rowStart_.push_back(static_cast<uint32_t>(region_.spans_.size())); }

    // Returns the finished region; an empty result is the default Region with no rows at all.
    Region Finish() {
        if (region_.spans_.empty()) {
            return Region();
        }
        auto& starts = region_.rowStart_;
        // Drop empty rows at the bottom, then at the top (their offsets are all 0).
        size_t last = starts.size() - 1;
        while (starts[last - 1] == starts[last]) {
            --last;
        }
        starts.resize(last + 1);
        size_t first = 0;
        while (starts[first + 1] == starts[first]) {
            ++first;
        }
        starts.erase(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(first));
        // Moving top_ down by the number of dropped rows keeps every remaining row at its original
        // y.
        region_.top_ += static_cast<int32_t>(first);
        return std::move(region_);
    }

private:
    Region region_;
};

Region Region::FromRect(const Rect& rect) {
    if (rect.IsEmpty()) {
        return Region();
    }
    Builder builder(rect.Top);
    for (int32_t y = rect.Top; y < rect.Bottom; ++y) {
        builder.Add(rect.Left, rect.Right);
        builder.EndRow();
    }
    return builder.Finish();
}

// Worked example: rect (0, 0, 10, 6) with corners 4 x 4 gives rx = ry = 2 and centres topC 2,
// leftC 2, rightC 8. In row 0 (yc 0.5), dy is 1.5, k is 0.75 and halfWidth is about 1.32, so left
// is about 0.68 and right about 9.32. The pixels kept are [1, 9).
Region Region::RoundRect(const Rect& rect, int32_t ellipseWidth, int32_t ellipseHeight) {
    const Rect r = rect.Normalized();
    if (r.IsEmpty()) {
        return Region();
    }
    const int32_t ew = std::clamp(ellipseWidth, 0, r.Width());
    const int32_t eh = std::clamp(ellipseHeight, 0, r.Height());
    if (ew == 0 || eh == 0) {
        return FromRect(r);
    }
    const double rx = ew / 2.0;
    const double ry = eh / 2.0;
    // Centres of the corner ellipses; between topC and bottomC the rows are full width.
    const double topC = r.Top + ry;
    const double bottomC = r.Bottom - ry;
    const double leftC = r.Left + rx;
    const double rightC = r.Right - rx;
    Builder builder(r.Top);
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        const double yc = y + 0.5;
        // Rows whose centre lies between the corner centres get dy 0 and so span the full width.
        const double dy = yc < topC ? topC - yc : (yc > bottomC ? yc - bottomC : 0.0);
        double left = r.Left;
        double right = r.Right;
        if (dy > 0.0) {
            const double k = dy / ry;
            // The row lies beyond the ellipse; it is still closed as an empty row so later rows
            // keep their positions.
            if (k >= 1.0) {
                builder.EndRow();
                continue;
            }
            const double halfWidth = rx * std::sqrt(1.0 - k * k);
            left = leftC - halfWidth;
            right = rightC + halfWidth;
        }
        // Pixel x is inside when left < x + 0.5 < right.
        const auto x0 = static_cast<int32_t>(std::floor(left - 0.5)) + 1;
        const auto x1 = static_cast<int32_t>(std::ceil(right - 0.5));
        builder.Add(x0, x1);
        builder.EndRow();
    }
    return builder.Finish();
}

// With corner sizes equal to the full size, topC equals bottomC, so every row takes its width from
// the ellipse.
Region Region::Ellipse(const Rect& rect) {
    const Rect r = rect.Normalized();
    return RoundRect(r, r.Width(), r.Height());
}

Region Region::Polygon(std::span<const Point> corners) {
    const size_t n = corners.size();
    if (n < 3) {
        return Region();
    }
    int32_t minY = corners[0].Y;
    int32_t maxY = corners[0].Y;
    for (const Point& p : corners) {
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    struct Crossing {
        int64_t x; // first pixel whose centre lies at or right of the edge
        int32_t direction;
    };
    std::vector<Crossing> crossings;
    crossings.reserve(n);
    Builder builder(minY);
    // Only rows minY .. maxY - 1 can have a pixel centre inside, because the scan line y + 0.5
    // lies strictly between integer corner rows.
    for (int32_t y = minY; y < maxY; ++y) {
        // The scan line runs through the pixel centres at y + 0.5. Corners have integer
        // coordinates, so no corner ever lies on it and every edge is crossed cleanly.
        crossings.clear();
        for (size_t e = 0; e < n; ++e) {
            const Point& p0 = corners[e];
            const Point& p1 = corners[(e + 1) % n];
            // Horizontal edges never cross a scan line. The half-open test y0 <= y < y1 counts an
            // edge once per row it spans.
            if (p0.Y == p1.Y || y < std::min(p0.Y, p1.Y) || y >= std::max(p0.Y, p1.Y)) {
                continue;
            }
            // Edge x at y + 0.5 is xi = x0 + (2y + 1 - 2y0)(x1 - x0) / 2D; the first pixel
            // at or right of it is ceil(xi - 0.5), done in integers to stay exact.
            int64_t d = int64_t{p1.Y} - p0.Y;
            // Example: edge (0, 0) to (4, 4) at y = 1 gives d 4, num -4 + 12 = 8 and den 8, so the
            // crossing is pixel 1, whose centre 1.5 lies on the edge.
            int64_t num = (2 * int64_t{p0.X} - 1) * d +
                          (2 * int64_t{y} + 1 - 2 * int64_t{p0.Y}) * (int64_t{p1.X} - p0.X);
            int64_t den = 2 * d;
            // The sign is moved onto num so CeilDiv gets the positive divisor it needs.
            if (den < 0) {
                num = -num;
                den = -den;
            }
            // Downward edges count +1 and upward ones -1; the winding sum tells inside from
            // outside whatever the corner order.
            crossings.push_back({CeilDiv(num, den), p1.Y > p0.Y ? 1 : -1});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        int32_t winding = 0;
        int64_t start = 0;
        for (const Crossing& c : crossings) {
            const int32_t before = winding;
            winding += c.direction;
            // A span opens at the first pixel where the winding leaves zero and closes at the
            // first pixel where it returns to zero. Crossings are sorted, so Builder receives
            // ascending lefts.
            if (before == 0 && winding != 0) {
                start = c.x;
            } else if (before != 0 && winding == 0) {
                builder.Add(ClampToInt32(start), ClampToInt32(c.x));
            }
        }
        builder.EndRow();
    }
    return builder.Finish();
}

Region Region::Triangle(Point a, Point b, Point c) {
    const Point corners[] = {a, b, c};
    return Polygon(corners);
}

std::span<const Region::Span> Region::RowSpans(int32_t y) const {
    // The difference is taken in 64 bits so a y far from top_ cannot overflow before the range
    // test.
    const int64_t row = int64_t{y} - top_;
    if (row < 0 || row >= RowCount()) {
        return {};
    }
    const auto r = static_cast<size_t>(row);
    return {spans_.data() + rowStart_[r], spans_.data() + rowStart_[r + 1]};
}

Region Region::Combine(const Region& a, const Region& b, Op op) {
    // Shortcuts for empty operands. An empty a yields empty for And and AndNot, and b for Or and
    // Xor. An empty b yields a for every operation but And.
    if (a.IsEmpty() && (op == Op::And || op == Op::AndNot)) {
        return Region();
    }
    if (b.IsEmpty() && op == Op::And) {
        return Region();
    }
    if (b.IsEmpty()) {
        return a;
    }
    if (a.IsEmpty()) {
        return b;
    }
    const int32_t aBottom = a.top_ + a.RowCount();
    const int32_t bBottom = b.top_ + b.RowCount();
    // The rows that can hold a result: both regions' for an intersection, the first's
    // for a difference, either's otherwise.
    int32_t top = std::min(a.top_, b.top_);
    int32_t bottom = std::max(aBottom, bBottom);
    if (op == Op::And) {
        top = std::max(a.top_, b.top_);
        bottom = std::min(aBottom, bBottom);
    } else if (op == Op::AndNot) {
        top = a.top_;
        bottom = aBottom;
    }
    Builder builder(top);
    for (int32_t y = top; y < bottom; ++y) {
        const auto sa = a.RowSpans(y);
        const auto sb = b.RowSpans(y);
        // Walk both rows' span edges in x order. Spans of one row never touch, so each
        // edge flips exactly one membership.
        const size_t na = sa.size() * 2;
        const size_t nb = sb.size() * 2;
        size_t ia = 0;
        size_t ib = 0;
        bool inA = false;
        bool inB = false;
        bool inside = false;
        int32_t start = 0;
        // Even indexes are span lefts and odd ones rights, so a row of n spans yields 2n edges.
        auto edge = [](std::span<const Span> s, size_t i) {
            return i % 2 == 0 ? s[i / 2].Left : s[i / 2].Right;
        };
        while (ia < na || ib < nb) {
            // An exhausted row reports INT32_MAX, so the other row's edges drive the walk until
            // both are used up.
            const int32_t xa = ia < na ? edge(sa, ia) : std::numeric_limits<int32_t>::max();
            const int32_t xb = ib < nb ? edge(sb, ib) : std::numeric_limits<int32_t>::max();
            const int32_t x = std::min(xa, xb);
            if (xa == x) {
                inA = !inA;
                ++ia;
            }
            // Edges of both regions at the same x flip together, so there is a single transition.
            // For example, a span [0, 5) of a united with [5, 9) of b yields one span [0, 9).
            if (xb == x) {
                inB = !inB;
                ++ib;
            }
            bool now = inA != inB;
            switch (op) {
            case Op::And:
                now = inA && inB;
                break;
            case Op::Or:
                now = inA || inB;
                break;
            case Op::Xor:
                now = inA != inB;
                break;
            case Op::AndNot:
                now = inA && !inB;
                break;
            }
            // The walk ends outside both rows, so every span opened here is closed before the row
            // ends.
            if (now && !inside) {
                start = x;
            } else if (!now && inside) {
                builder.Add(start, x);
            }
            inside = now;
        }
        builder.EndRow();
    }
    return builder.Finish();
}

Region Region::Intersected(const Region& other) const {
    return Combine(*this, other, Op::And);
}
Region Region::United(const Region& other) const {
    return Combine(*this, other, Op::Or);
}
Region Region::Xored(const Region& other) const {
    return Combine(*this, other, Op::Xor);
}
Region Region::Subtracted(const Region& other) const {
    return Combine(*this, other, Op::AndNot);
}

Region Region::UnionOf(std::span<const Region> regions) {
    int32_t top = std::numeric_limits<int32_t>::max();
    int32_t bottom = std::numeric_limits<int32_t>::min();
    for (const Region& r : regions) {
        if (!r.IsEmpty()) {
            top = std::min(top, r.top_);
            bottom = std::max(bottom, r.top_ + r.RowCount());
        }
    }
    if (top >= bottom) {
        return Region();
    }
    Builder builder(top);
    // The rows of all regions are gathered and sorted by Left, which Builder::Add requires. Add
    // then merges overlapping and touching spans into canonical form.
    std::vector<Span> row;
    for (int32_t y = top; y < bottom; ++y) {
        row.clear();
        for (const Region& r : regions) {
            const auto spans = r.RowSpans(y);
            row.insert(row.end(), spans.begin(), spans.end());
        }
        std::sort(row.begin(), row.end(), [](const Span& a, const Span& b) { return a.Left < b.Left; });
        for (const Span& s : row) {
            builder.Add(s.Left, s.Right);
        }
        builder.EndRow();
    }
    return builder.Finish();
}

Rect Region::Bounds() const {
    if (IsEmpty()) {
        return {};
    }
    int32_t left = std::numeric_limits<int32_t>::max();
    int32_t right = std::numeric_limits<int32_t>::min();
    for (int32_t row = 0; row < RowCount(); ++row) {
        // Spans are sorted, so a row's first span gives its leftmost pixel and its last span its
        // rightmost. Finish trims empty end rows, so top_ and RowCount() are already exact.
        const uint32_t first = rowStart_[static_cast<size_t>(row)];
        const uint32_t end = rowStart_[static_cast<size_t>(row) + 1];
        if (first != end) {
            left = std::min(left, spans_[first].Left);
            right = std::max(right, spans_[end - 1].Right);
        }
    }
    return {left, top_, right, top_ + RowCount()};
}

bool Region::Contains(int32_t x, int32_t y) const {
    for (const Span& s : RowSpans(y)) {
        // Spans are in ascending order, so once x lies left of a span no later span can hold it.
        if (x < s.Left) {
            return false;
        }
        if (x < s.Right) {
            return true;
        }
    }
    return false;
}

int64_t Region::Area() const {
    int64_t area = 0;
    for (const Span& s : spans_) {
        area += int64_t{s.Right} - s.Left;
    }
    return area;
}

void CopyThroughRegion(Raster32& target, const Raster32& source, const Region& region) {
    if (region.IsEmpty() || target.IsEmpty() || source.IsEmpty()) {
        return;
    }
    // Only pixels inside both rasters are copied, so spans and rows reaching past either raster
    // are cut to the smaller width and height.
    const int32_t width = std::min(target.Width(), source.Width());
    const int32_t height = std::min(target.Height(), source.Height());
    const int32_t top = std::max(region.Top(), 0);
    const int32_t bottom =
        static_cast<int32_t>(std::min<int64_t>(int64_t{region.Top()} + region.RowCount(), height));
    for (int32_t y = top; y < bottom; ++y) {
        const uint32_t* in = source.Row(y);
        uint32_t* out = target.Row(y);
        for (const Region::Span& s : region.RowSpans(y)) {
            const int32_t left = std::max(s.Left, 0);
            const int32_t right = std::min(s.Right, width);
            if (left < right) {
                std::memcpy(out + left, in + left, static_cast<size_t>(right - left) * sizeof(uint32_t));
            }
        }
    }
}

} // namespace tessaviro
