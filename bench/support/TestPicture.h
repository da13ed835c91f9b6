#pragma once

#include <cstdint>

#include "draw/Raster32.h"

namespace tessaviro {

// An opaque picture whose neighbouring pixels all differ, so no loop can take a
// shortcut on uniform data; salt makes two pictures differ everywhere.
inline Raster32 BenchPicture(int32_t w, int32_t h, uint32_t salt) {
    Raster32 r(w, h);
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = r.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            row[x] = 0xFF000000u |
                     ((static_cast<uint32_t>(x) * 2654435761u + static_cast<uint32_t>(y) * 40503u + salt) &
                      0xFFFFFFu);
        }
    }
    return r;
}

} // namespace tessaviro
