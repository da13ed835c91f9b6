#include "trans/families/TFold.h"

#include <algorithm>

namespace tessaviro {

void TFold::Init(int32_t x0, int32_t y0, int32_t dx, int32_t dy, int32_t count, double vx, double vy,
                 const Raster32& raster) {
    X = x0;
    Y = y0;
    DX = dx;
    DY = dy;
    Count = count;
    VX = vx;
    VY = vy;
    Raster = &raster;
    RasterW = raster.Width();
    RasterH = raster.Height();
    Src = Dst = Rect{};
}

bool TFold::Step() {
    if (Count <= 0) {
        return false;
    }
    --Count;
    const bool more = Count > 0;

    Rect r{RoundEven(std::min(X, X + DX)), RoundEven(std::min(Y, Y + DY)), RoundEven(std::max(X, X + DX)),
           RoundEven(std::max(Y, Y + DY))};
    r.Top = std::max(r.Top, 0);
    r.Left = std::max(r.Left, 0);
    r.Right = std::min(r.Right, RasterW);
    r.Bottom = std::min(r.Bottom, RasterH);

    // Tested on the unrounded corners: a rectangle is shown while either of its
    // vertical and either of its horizontal edges lies on the raster.
    const auto within = [](double v, int32_t limit) { return v >= 0 && v <= limit; };
    const bool visible =
        (within(X, RasterW) || within(X + DX, RasterW)) && (within(Y, RasterH) || within(Y + DY, RasterH));
    Src = Dst = visible ? r : Rect{};

    X += VX;
    Y += VY;
    return more;
}

} // namespace tessaviro
