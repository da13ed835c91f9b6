/*
 * Draws a Graphic unscaled, either as a straight copy when it is opaque or by blending it row by
 * row over what is beneath it.
 */
#include "draw/Graphic.h"

#include "draw/RowOps.h"

namespace tessaviro {

void Graphic::DrawAt(Raster32& target, int32_t x, int32_t y) const {
    const Rect dst = Pixels.Bounds().Translated(x, y);
    if (!Transparent) {
        target.CopyFrom(Pixels, Pixels.Bounds(), dst);
        return;
    }
    // Source columns are offset by how far the clip moved the left edge; with x = -3 the copy
    // starts at source column 3.
    const Rect clipped = dst.Intersected(target.Bounds());
    for (int32_t row = clipped.Top; row < clipped.Bottom; ++row) {
        BlendOverRow(target.Row(row) + clipped.Left, Pixels.Row(row - y) + (clipped.Left - x),
                     clipped.Width());
    }
}

void Graphic::DrawAt(DrawSurface& surface, int32_t x, int32_t y) const {
    const Rect dst = Pixels.Bounds().Translated(x, y);
    if (!Transparent) {
        surface.CopyFrom(Pixels, Pixels.Bounds(), dst);
        return;
    }
    // Blending needs what is under the picture: read it, blend, write it back.
    const Rect clipped = dst.Intersected({0, 0, surface.Width(), surface.Height()});
    if (clipped.IsEmpty()) {
        return;
    }
    Raster32 under(clipped.Width(), clipped.Height());
    if (under.IsEmpty()) {
        return;
    }
    surface.ReadInto(clipped, under);
    // The raster holds only the clipped area, so the picture is shifted by the area's origin.
    DrawAt(under, x - clipped.Left, y - clipped.Top);
    surface.CopyFrom(under, under.Bounds(), clipped);
}

Raster32 Graphic::ToRaster() const {
    Raster32 raster(Width(), Height());
    DrawAt(raster, 0, 0);
    return raster;
}

void UpdateTransparency(Graphic& graphic) {
    graphic.Transparent = false;
    // Stops at the first row with a pixel that is not opaque.
    for (int32_t y = 0; y < graphic.Height(); ++y) {
        if (!RowIsOpaque(graphic.Pixels.Row(y), graphic.Width())) {
            graphic.Transparent = true;
            return;
        }
    }
}

} // namespace tessaviro
