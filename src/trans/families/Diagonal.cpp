// Effects 77-95: regions built from triangles - corners that unfold, propeller blades
// and clock hands turning about the centre or a corner, a diamond, a grid of small
// triangles and a chaotic star - composed in WorkImage through a clipping region.

#include "draw/Region.h"
#include "trans/families/Families.h"
#include "trans/families/ShapeGeometry.h"

#include <cmath>
#include <numbers>

namespace tessaviro {

namespace {

// The lengths a triangle corner is made of, recomputed every frame from i.
enum class Len : uint8_t {
    O,  // zero
    W,  // slide width
    H,  // slide height
    Cx, // W div 2
    Cy, // H div 2
    P,  // ceil(i W / N)
    Q,  // ceil(i H / N)
    P2, // ceil(2i W / N)
    Q2, // ceil(2i H / N)
    CW, // clocks: ceil(4 (i - k N/4) W / N) in quarter k
    CH, // clocks: ceil(4 (i - k N/4) H / N) in quarter k
    S,  // quarter clocks: ceil(i (W + H) / N)
    E,  // quarter clocks: S - L, the tip's way along the second edge
    Count
};

// A coordinate: base, or base plus or minus an offset.
struct Term {
    Len base = Len::O;
    int8_t sign = 0;
    Len offset = Len::O;
    constexpr Term() = default;
    constexpr Term(Len b) : base(b) {} // implicit, so rows read like formulas
    constexpr Term(Len b, int8_t s, Len o) : base(b), sign(s), offset(o) {}
};
constexpr Term operator+(Len a, Len b) {
    return {a, 1, b};
}
constexpr Term operator-(Len a, Len b) {
    return {a, -1, b};
}

struct Corner {
    Term x;
    Term y;
};
struct Tri {
    Corner a, b, c;
};

using enum Len;

// Triangle unions per sub-index, in the order the effect lists them.
struct DiagonalRow {
    int32_t subIndex;
    int32_t count;
    Tri tris[4];
};
// clang-format off
constexpr DiagonalRow DiagonalRows[] = {
    {1, 1, {{{O, O}, {O, Q2}, {P2, O}}}},                 // "Diagonal Unfold From Up Left"
    {2, 1, {{{W, O}, {W, Q2}, {W - P2, O}}}},             // "Diagonal Unfold From Up Right"
    {3, 1, {{{W, H}, {W, H - Q2}, {W - P2, H}}}},         // "Diagonal Unfold From Bottom Right"
    {4, 1, {{{O, H}, {O, H - Q2}, {P2, H}}}},             // "Diagonal Unfold From Bottom Left"
    {5, 4, {{{O, O}, {Cx, Cy}, {P, O}},                   // "Propeller Clockwise"
            {{O, H}, {Cx, Cy}, {O, H - Q}},
            {{W, H}, {Cx, Cy}, {W - P, H}},
            {{W, O}, {Cx, Cy}, {W, Q}}}},
    {6, 4, {{{W, O}, {Cx, Cy}, {W - P, O}},               // "Propeller Counter-Clockwise"
            {{O, O}, {Cx, Cy}, {O, Q}},
            {{O, H}, {Cx, Cy}, {P, H}},
            {{W, H}, {Cx, Cy}, {W, H - Q}}}},
    {10, 2, {{{O, O}, {O, H}, {P, H - Q}},                // "Window Washer"
             {{W, H}, {W, O}, {W - P, Q}}}},
    {16, 4, {{{O, O}, {O, Q}, {P, O}},                    // "Diamond In"
             {{W, O}, {W, Q}, {W - P, O}},
             {{W, H}, {W, H - Q}, {W - P, H}},
             {{O, H}, {O, H - Q}, {P, H}}}},
    {17, 4, {{{Cx, Cy}, {Cx, Cy - Q}, {Cx - P, Cy}},      // "Diamond Out"
             {{Cx, Cy}, {Cx, Cy - Q}, {Cx + P, Cy}},
             {{Cx, Cy}, {Cx, Cy + Q}, {Cx + P, Cy}},
             {{Cx, Cy}, {Cx, Cy + Q}, {Cx - P, Cy}}}},
    {18, 2, {{{O, O}, {O, Q}, {P, O}},                    // "Diagonal Unfold From Corners 1"
             {{W, H}, {W, H - Q}, {W - P, H}}}},
    {19, 2, {{{W, O}, {W, Q}, {W - P, O}},                // "Diagonal Unfold From Corners 2"
             {{O, H}, {O, H - Q}, {P, H}}}},
};

// "Clock" (7) and "Clock Counter-Clockwise" (8): the wedge of quarter 0..3.
struct ClockRow {
    int32_t subIndex;
    Tri quarter[4];
};
constexpr ClockRow ClockRows[] = {
    {7, {{{O, O}, {Cx, Cy}, {CW, O}},
         {{W, O}, {Cx, Cy}, {W, CH}},
         {{W, H}, {Cx, Cy}, {W - CW, H}},
         {{O, H}, {Cx, Cy}, {O, H - CH}}}},
    {8, {{{O, O}, {Cx, Cy}, {O, CH}},
         {{O, H}, {Cx, Cy}, {CW, H}},
         {{W, H}, {Cx, Cy}, {W, H - CH}},
         {{W, O}, {Cx, Cy}, {W - CW, O}}}},
};

// Quarter clocks (12-15): the tip runs L pixels along the first edge, passes the far
// corner in exactly one frame, then runs along the second edge.
struct QuarterClockRow {
    int32_t subIndex;
    Len firstEdge; // L
    Tri phase1;
    Tri corner;
    Tri phase3;
};
constexpr QuarterClockRow QuarterClockRows[] = {
    //        L  phase 1 (s <= L)               corner frame                  phase 3
    {12, W, {{O, O}, {O, H}, {S, O}},     {{O, O}, {O, H}, {W, O}}, {{W, O}, {O, H}, {W, E}}},
    {13, H, {{W, H}, {O, H}, {W, H - S}}, {{O, H}, {W, H}, {W, O}}, {{W, O}, {O, H}, {W - E, O}}},
    {14, W, {{W, H}, {W, O}, {W - S, H}}, {{W, H}, {W, O}, {O, H}}, {{O, H}, {W, O}, {O, H - E}}},
    {15, H, {{O, O}, {W, O}, {O, S}},     {{W, O}, {O, O}, {O, H}}, {{O, H}, {W, O}, {E, H}}},
};
// clang-format on

struct Lengths {
    int64_t value[static_cast<size_t>(Len::Count)] = {};
    int64_t operator[](Len l) const { return value[static_cast<size_t>(l)]; }
    int64_t& operator[](Len l) { return value[static_cast<size_t>(l)]; }

    int32_t Eval(const Term& t) const {
        return static_cast<int32_t>((*this)[t.base] + t.sign * (*this)[t.offset]);
    }
    Region Triangle(const Tri& t) const {
        return Region::Triangle({Eval(t.a.x), Eval(t.a.y)}, {Eval(t.b.x), Eval(t.b.y)},
                                {Eval(t.c.x), Eval(t.c.y)});
    }
};

void AddIfAny(std::vector<Region>& parts, Region r) {
    if (!r.IsEmpty()) {
        parts.push_back(std::move(r));
    }
}

} // namespace

std::vector<Region> DiagonalFrame(int32_t subIndex, int32_t width, int32_t height, int32_t stepSize,
                                  int32_t& i) {
    const int64_t w = width;
    const int64_t h = height;
    const int64_t n = std::max(stepSize, 1);
    const int64_t f = i; // the frame counter, wide enough for every product below
    Lengths len;
    len[W] = w;
    len[H] = h;
    len[Cx] = w / 2;
    len[Cy] = h / 2;
    len[P] = CeilQuotient(f * w, n);
    len[Q] = CeilQuotient(f * h, n);
    len[P2] = CeilQuotient(2 * f * w, n);
    len[Q2] = CeilQuotient(2 * f * h, n);
    len[S] = CeilQuotient(f * (w + h), n);

    std::vector<Region> parts;
    for (const DiagonalRow& row : DiagonalRows) {
        if (row.subIndex == subIndex) {
            for (int32_t t = 0; t < row.count; ++t) {
                AddIfAny(parts, len.Triangle(row.tris[t]));
            }
            return parts;
        }
    }
    for (const ClockRow& row : ClockRows) {
        if (row.subIndex == subIndex) {
            // Quarter k holds 4i <= (k + 1) N, compared exactly.
            const int64_t k = 4 * f <= n ? 0 : 4 * f <= 2 * n ? 1 : 4 * f <= 3 * n ? 2 : 3;
            len[CW] = CeilQuotient((4 * f - k * n) * w, n);
            len[CH] = CeilQuotient((4 * f - k * n) * h, n);
            AddIfAny(parts, len.Triangle(row.quarter[k]));
            return parts;
        }
    }
    for (const QuarterClockRow& row : QuarterClockRows) {
        if (row.subIndex == subIndex) {
            const int64_t L = len[row.firstEdge];
            const int64_t s = len[S];
            const int64_t sBefore = CeilQuotient((f - 1) * (w + h), n);
            len[E] = s - L;
            const Tri& tri = s <= L ? row.phase1 : sBefore <= L ? row.corner : row.phase3;
            AddIfAny(parts, len.Triangle(tri));
            return parts;
        }
    }
    if (subIndex == 9) { // "Chaos Star": the angle is the frame counter in radians
        const int32_t cx = width / 2;
        const int32_t cy = height / 2;
        const double across = static_cast<double>(i) * height / n;
        const double down = static_cast<double>(i) * width / n;
        const double angle = i;
        const double angle2 = i + std::numbers::pi / 2;
        AddIfAny(parts, Region::Triangle({cx, cy},
                                         {cx + RoundHalfEven(std::cos(angle) * across),
                                          cx + RoundHalfEven(std::sin(angle) * down)},
                                         {cx + RoundHalfEven(std::cos(angle2) * across),
                                          cx + RoundHalfEven(std::sin(angle2) * down)}));
        return parts;
    }
    if (subIndex == 11) { // "Triangles": a 7 x 7 grid of corner triangles
        const int64_t m = CeilQuotient(n, 2);
        if (i > m) {
            i = static_cast<int32_t>(n + 1); // this frame is the last
        }
        const auto a = static_cast<int32_t>(CeilQuotient(int64_t{i} * h, 3 * m));
        const auto b = static_cast<int32_t>(CeilQuotient(int64_t{i} * w, 3 * m));
        for (int32_t k = 0; k <= 6; ++k) {
            for (int32_t j = 0; j <= 6; ++j) {
                const auto x = static_cast<int32_t>(k * w / 6);
                const auto y = static_cast<int32_t>(j * h / 6);
                AddIfAny(parts, Region::Triangle({x, y}, {x, y + a}, {x + b, y}));
            }
        }
        return parts;
    }
    return parts;
}

void DoDiagonal(TTransThread& worker, int32_t subIndex) {
    const int32_t W = worker.Width;
    const int32_t H = worker.Height;
    if (W <= 0 || H <= 0) {
        return;
    }
    const int32_t N = worker.StepSize;
    const Rect full{0, 0, W, H};
    worker.WorkImage.CopyFrom(worker.OldImage, full, full);
    // WorkImage keeps everything earlier frames revealed. Frame 0's triangles have no
    // area; "Triangles" jumps i past N for its last frame.
    Region previous;
    for (int32_t i = 0; !worker.Stopped() && i <= N;) {
        worker.StartFrame();
        Region reveal = Region::UnionOf(DiagonalFrame(subIndex, W, H, N, i));
        // The previous frame's pixels are new in WorkImage already; copy only the rest.
        CopyThroughRegion(worker.WorkImage, worker.NewImage, reveal.Subtracted(previous));
        previous = std::move(reveal);
        ++i;
        worker.PaintWork(full, full);
        worker.WaitFrame();
    }
}

} // namespace tessaviro
