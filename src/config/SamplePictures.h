#pragma once

#include "draw/Raster32.h"

#include <cstdint>

namespace tessaviro {

// The effect preview's two sample pictures, drawn at any size (the preview's is
// 119 x 95 at 96 dpi): a blue sky with white clouds, and a sunset over the sea. They
// differ in every part, so that any effect shows its shape when one replaces the other.
Raster32 DrawCloudySky(int32_t width, int32_t height);
Raster32 DrawSunsetOverWater(int32_t width, int32_t height);

} // namespace tessaviro
