#pragma once

// The nearest-pixel rule of a scaled copy written out pixel by pixel, with a division
// per pixel: what Raster32's scaled copy must equal, and so every zoom drawn with it.

#include "draw/Raster32.h"

#include <algorithm>
#include <cstdint>

namespace tessaviro::testing_support {

// Copies src's rectangle s scaled onto dst's rectangle d; pixels outside either raster
// are left alone.
inline void ReferenceScaledCopy(Raster32& dst, const Raster32& src, const Rect& s, const Rect& d) {
    for (int32_t y = std::max(d.Top, 0); y < std::min(d.Bottom, dst.Height()); ++y) {
        const int64_t sy = s.Top + int64_t{y - d.Top} * s.Height() / d.Height();
        for (int32_t x = std::max(d.Left, 0); x < std::min(d.Right, dst.Width()); ++x) {
            const int64_t sx = s.Left + int64_t{x - d.Left} * s.Width() / d.Width();
            if (sx >= 0 && sx < src.Width() && sy >= 0 && sy < src.Height()) {
                dst.SetPixel(x, y, src.Pixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
            }
        }
    }
}

} // namespace tessaviro::testing_support
