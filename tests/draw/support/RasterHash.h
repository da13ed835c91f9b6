#pragma once

// A raster's pixels as one number, for tests that compare many screens or slides.

#include "draw/Raster32.h"

#include <cstdint>

namespace tessaviro::testing_support {

// FNV-1a over the pixels, row by row.
inline uint64_t RasterHash(const Raster32& raster) {
    uint64_t h = 1469598103934665603ULL;
    for (int32_t y = 0; y < raster.Height(); ++y) {
        for (int32_t x = 0; x < raster.Width(); ++x) {
            h = (h ^ raster.Pixel(x, y)) * 1099511628211ULL;
        }
    }
    return h;
}

} // namespace tessaviro::testing_support
