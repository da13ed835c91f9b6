// Effects 103-114: the whole slide, or one half or quarter of it, drawn scaled into a
// rectangle that grows from a point or an edge to its final place.

#include "trans/families/Zoom.h"

#include "trans/families/Families.h"
#include "trans/families/ShapeGeometry.h"

#include <algorithm>
#include <cmath>

namespace tessaviro {

void TZoom::Init(int32_t x0, int32_t y0, int32_t w0, int32_t h0, int32_t count, double dLeft, double dTop,
                 double dRight, double dBottom, const Rect& src) {
    X = x0;
    Y = y0;
    DX = w0;
    DY = h0;
    Count = count;
    VX = dLeft;
    VY = dTop;
    VRight = dRight;
    VBottom = dBottom;
    Src = src;
}

bool TZoom::Step() {
    if (Count <= 0) {
        return false;
    }
    --Count;
    X += VX;
    Y += VY;
    DX = DX + VRight - VX;
    DY = DY + VBottom - VY;
    Dst = {RoundHalfEven(X), RoundHalfEven(Y), RoundHalfEven(X + DX), RoundHalfEven(Y + DY)};
    return Count > 0;
}

namespace {

// A coordinate Whole * S + Halves * (S div 2) + Quarters * (S div 4), S being W for x
// and H for y.
struct Part {
    int8_t whole;
    int8_t halves;
    int8_t quarters;
    constexpr int32_t Of(int32_t size) const {
        return whole * size + halves * (size / 2) + quarters * (size / 4);
    }
};
constexpr Part O{0, 0, 0};
constexpr Part S{1, 0, 0};
constexpr Part Half{0, 1, 0};
constexpr Part Quarter{0, 0, 1};
constexpr Part ThreeQ{0, 1, 1}; // S div 2 + S div 4

// A per-step delta: sign * S / fraction / N (dividing by 2 or 4 is exact, so the order
// of the divisions does not change the value).
struct Rate {
    int8_t sign;
    int8_t fraction;
    double Of(int32_t size, int32_t n) const {
        return sign == 0 ? 0.0 : sign * static_cast<double>(size) / fraction / n;
    }
};
constexpr Rate Z{0, 1};
constexpr Rate Plus{1, 1};
constexpr Rate Minus{-1, 1};
constexpr Rate PlusHalf{1, 2};
constexpr Rate MinusHalf{-1, 2};
constexpr Rate PlusQuarter{1, 4};
constexpr Rate MinusQuarter{-1, 4};

struct ZoomRow {
    int32_t subIndex;
    Part left, top, right, bottom;     // start rectangle
    Rate dLeft, dTop, dRight, dBottom; // per step
    Part srcLeft, srcTop, srcRight, srcBottom;
};

// clang-format off
constexpr ZoomRow ZoomRows[] = {
    // sub, start rectangle (left, top, right, bottom), dL, dT, dR, dB, source rectangle
    {1,  Half, Half, Half, Half, MinusHalf, MinusHalf, PlusHalf, PlusHalf, O, O, S, S},  // "Zoom In"
    {2,  O, O, O, O, Z, Z, Plus, Plus, O, O, S, S},                                       // "Zoom From Up Left"
    {3,  S, O, S, O, Minus, Z, Z, Plus, O, O, S, S},                                      // "Zoom From Up Right"
    {4,  O, S, O, S, Z, Minus, Plus, Z, O, O, S, S},                                      // "Zoom From Bottom Left"
    {5,  S, S, S, S, Minus, Minus, Z, Z, O, O, S, S},                                     // "Zoom From Bottom Right"
    {6,  O, O, O, S, Z, Z, Plus, Z, O, O, S, S},                                          // "Zoom From Left"
    {7,  O, O, S, O, Z, Z, Z, Plus, O, O, S, S},                                          // "Zoom From Up"
    {8,  S, O, S, S, Minus, Z, Z, Z, O, O, S, S},                                         // "Zoom From Right"
    {9,  O, S, S, S, Z, Minus, Z, Z, O, O, S, S},                                         // "Zoom From Bottom"
    {10, O, O, O, S, Z, Z, PlusHalf, Z, O, O, Half, S},                                   // "Zoom Door Close Horizontal"
    {10, S, O, S, S, MinusHalf, Z, Z, Z, Half, O, S, S},                                  //   its right half
    {11, O, O, S, O, Z, Z, Z, PlusHalf, O, O, S, Half},                                   // "Zoom Door Close Vertical"
    {11, O, S, S, S, Z, MinusHalf, Z, Z, O, Half, S, S},                                  //   its bottom half
    {12, Quarter, Quarter, Quarter, Quarter, MinusQuarter, MinusQuarter, PlusQuarter, PlusQuarter,
         O, O, Half, Half},                                                               // "Quattro Zoom In"
    {12, ThreeQ, Quarter, ThreeQ, Quarter, MinusQuarter, MinusQuarter, PlusQuarter, PlusQuarter,
         Half, O, S, Half},
    {12, Quarter, ThreeQ, Quarter, ThreeQ, MinusQuarter, MinusQuarter, PlusQuarter, PlusQuarter,
         O, Half, Half, S},
    {12, ThreeQ, ThreeQ, ThreeQ, ThreeQ, MinusQuarter, MinusQuarter, PlusQuarter, PlusQuarter,
         Half, Half, S, S},
};
// clang-format on

} // namespace

std::vector<TZoom> MakeZooms(int32_t subIndex, int32_t width, int32_t height, int32_t stepSize) {
    const int32_t n = std::max(stepSize, 1);
    std::vector<TZoom> zooms;
    for (const ZoomRow& row : ZoomRows) {
        if (row.subIndex != subIndex) {
            continue;
        }
        const int32_t x0 = row.left.Of(width);
        const int32_t y0 = row.top.Of(height);
        TZoom& z = zooms.emplace_back();
        z.Init(
            x0, y0, row.right.Of(width) - x0, row.bottom.Of(height) - y0, n, row.dLeft.Of(width, n),
            row.dTop.Of(height, n), row.dRight.Of(width, n), row.dBottom.Of(height, n),
            {row.srcLeft.Of(width), row.srcTop.Of(height), row.srcRight.Of(width), row.srcBottom.Of(height)});
    }
    return zooms;
}

void DoZoom(TTransThread& worker, int32_t subIndex) {
    std::vector<TZoom> zooms = MakeZooms(subIndex, worker.Width, worker.Height, worker.StepSize);
    if (zooms.empty() || worker.Width <= 0 || worker.Height <= 0) {
        return;
    }
    worker.StartFrame();
    for (;;) {
        // Every object steps in every frame; they share one count, so they run out together.
        bool more = false;
        for (TZoom& z : zooms) {
            more = z.Step() || more;
            // The main thread draws the scaled slide straight onto the screen as the
            // paint's copy: the same pixels as drawing it into WorkImage first, with
            // one pass and one hand-over for the rectangle.
            worker.PaintScaledFromNew(z.Src, z.Dst);
        }
        if (!more || worker.Stopped()) {
            return;
        }
        worker.WaitFrame();
        worker.StartFrame();
    }
}

} // namespace tessaviro
