#pragma once

#include "base/Rect.h"
#include "draw/Raster32.h"

#include <cstdint>
#include <span>

namespace tessaviro {

// Solid fills with a brush colour and no outline. Every shape paints the pixels
// whose centres lie inside it, so right and bottom edges are exclusive like a
// rectangle's: filling (0, 0, W, H) as a rectangle, a polygon or an ellipse never
// touches column W or row H. Shapes may reach past the raster; the raster clips.
// An optional clip rectangle narrows the painted area further.

void FillRect(Raster32& target, const Rect& rect, uint32_t pixel);
void FillRect(Raster32& target, const Rect& rect, uint32_t pixel, const Rect& clip);

// Fills the polygon with the alternate (even-odd) rule, vertices in pixel
// coordinates. Fewer than three vertices paint nothing.
void FillPolygon(Raster32& target, std::span<const Point> vertices, uint32_t pixel);
void FillPolygon(Raster32& target, std::span<const Point> vertices, uint32_t pixel, const Rect& clip);

// Fills the ellipse inscribed in the bounding rectangle; the rectangle is put in
// order first (x values swapped when Left > Right, likewise y).
void FillEllipse(Raster32& target, const Rect& bounds, uint32_t pixel);
void FillEllipse(Raster32& target, const Rect& bounds, uint32_t pixel, const Rect& clip);

} // namespace tessaviro
