#pragma once

#include "base/Rect.h"
#include "draw/DrawSurface.h"
#include "draw/Raster32.h"

#include <cstdint>

namespace tessaviro {

// A decoded picture: its pixels with straight alpha, and whether any of them is not
// opaque. It draws itself unscaled at a point, honouring its own transparency.
struct Graphic {
    Raster32 Pixels;
    bool Transparent = false;

    int32_t Width() const { return Pixels.Width(); }
    int32_t Height() const { return Pixels.Height(); }
    bool IsEmpty() const { return Pixels.IsEmpty(); }

    // Draws at (x, y): opaque pixels replace, translucent ones blend, clipped.
    void DrawAt(DrawSurface& surface, int32_t x, int32_t y) const;
    void DrawAt(Raster32& target, int32_t x, int32_t y) const;

    // A new raster of the picture's size, all zero, with the picture drawn onto it:
    // transparent parts stay black and only partly covered.
    Raster32 ToRaster() const;
};

// Works out the Transparent flag from the pixels.
void UpdateTransparency(Graphic& graphic);

} // namespace tessaviro
