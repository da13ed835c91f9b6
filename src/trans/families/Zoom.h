#pragma once

// The growing rectangle of the zoom effects: each step moves its left, top, right and
// bottom edges by fixed amounts, kept in floating point and rounded only for drawing.

#include "base/Rect.h"

#include <cstdint>
#include <vector>

namespace tessaviro {

class TZoom {
public:
    int32_t Count = 0;  // steps still to take
    double X = 0;       // left edge
    double Y = 0;       // top edge
    double DX = 0;      // width
    double DY = 0;      // height
    double VX = 0;      // added to the left edge by each step
    double VRight = 0;  // added to the right edge by each step
    double VY = 0;      // added to the top edge by each step
    double VBottom = 0; // added to the bottom edge by each step
    Rect Src;           // the part of the new slide shown; fixed at Init
    Rect Dst;           // the destination of the last step

    void Init(int32_t x0, int32_t y0, int32_t w0, int32_t h0, int32_t count, double dLeft, double dTop,
              double dRight, double dBottom, const Rect& src);

    // Takes one step and rounds the new rectangle into Dst (halves to even). True while
    // steps remain; once none remain it returns false and keeps Dst as it was.
    bool Step();
};

// The objects of zoom effect sub-index 1..12 on a width x height slide, initialised
// with stepSize steps, in the order they are stepped and painted. Empty for any other
// sub-index.
std::vector<TZoom> MakeZooms(int32_t subIndex, int32_t width, int32_t height, int32_t stepSize);

} // namespace tessaviro
