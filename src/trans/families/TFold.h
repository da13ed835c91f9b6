#pragma once

// The travelling rectangle shared by the slide, unfold and line-drop families: at every
// step the same rectangle of the new slide is copied to the same place of the screen,
// so the screen is uncovered strip by strip along its path.

#include "base/Rect.h"
#include "draw/Raster32.h"

#include <cmath>
#include <cstdint>

namespace tessaviro {

// Round as the effects use it: to the nearest integer, ties to even.
inline int32_t RoundEven(double value) {
    return static_cast<int32_t>(std::nearbyint(value));
}
inline int32_t Ceil(double value) {
    return static_cast<int32_t>(std::ceil(value));
}

class TFold {
public:
    int32_t RasterW = 0;
    int32_t RasterH = 0;
    int32_t Count = 0;
    double X = 0;
    double Y = 0;
    double DX = 0;
    double DY = 0;
    double VX = 0;
    double VY = 0;
    const Raster32* Raster = nullptr;
    Rect Src;
    Rect Dst;

    void Init(int32_t x0, int32_t y0, int32_t dx, int32_t dy, int32_t count, double vx, double vy,
              const Raster32& raster);

    // Reports the rectangle at the current position (rounded, clipped to the raster;
    // empty when off it), then moves. True while steps remain after this one; once none
    // remain it changes nothing and keeps its last rectangle.
    bool Step();
};

} // namespace tessaviro
