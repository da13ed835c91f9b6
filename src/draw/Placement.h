#pragma once

#include "base/Rect.h"
#include "draw/DrawSurface.h"
#include "draw/Graphic.h"
#include "draw/Raster32.h"

#include <cstdint>

namespace tessaviro {

// The largest rectangle of aspect ratio w : h inside a W x H area, centred. Any zero
// argument gives (0, 0, W, H). The computed side is rounded (ties to even).
Rect FitRect(int32_t W, int32_t H, int32_t w, int32_t h);

// Replaces the alpha of every pixel of target by the blue of maskScaled's pixel at
// the same place. Both rasters must have the same size (otherwise nothing happens).
void ApplyMaskAlpha(Raster32& target, const Raster32& maskScaled);

// Stretches the whole source into R of target with linear filtering, opaque (the
// source's alpha is ignored; the pixels written are opaque). R may reach past the
// target; only the part inside is painted. Large reductions average the source
// instead of sampling it, so fine detail does not shimmer.
void StretchSmooth(const Raster32& source, Raster32& target, const Rect& R);

// Draws the whole picture stretched into R of target with linear filtering, seen
// through the mask when one is given (its blue channel: white shows the picture,
// black leaves the target, greys blend). The picture is made opaque first. Target
// pixels outside R stay as they are. Never fails: without memory for the mask work
// it draws the picture without the mask.
void DrawRasterMasked(Raster32& picture, Raster32& target, const Rect& R, const Raster32* mask);

// The same where only part of the picture is at hand: picture covers pictureRect of
// the target, which is the part of R that the whole picture would cover there (kept
// one to one), while the mask is still stretched over all of R.
void DrawRasterMasked(Raster32& picture, Raster32& target, const Rect& R, const Raster32* mask,
                      const Rect& pictureRect);

// The same for a decoded picture; its transparent parts become black.
void DrawGraphicMasked(const Graphic& graphic, Raster32& target, const Rect& R, const Raster32* mask);

// Draws the picture smoothly stretched into R of the surface's area (0, 0, W, H);
// the rest of the area is unchanged.
void DrawGraphicScaled(const Graphic& graphic, DrawSurface& surface, const Rect& R, int32_t W, int32_t H);

// Background picture placement modes as stored in the package.
enum BackgroundPictureModes : int32_t { BackgroundTiled = 0, BackgroundFitted = 1, BackgroundCentred = 2 };

void TileGraphic(DrawSurface& surface, int32_t W, int32_t H, const Graphic& graphic);
void FitGraphic(DrawSurface& surface, int32_t W, int32_t H, const Graphic& graphic);
void CenterGraphic(DrawSurface& surface, int32_t W, int32_t H, const Graphic& graphic);

// Places the background picture: 0 tiled, 1 fitted, any other value centred.
void DrawBackgroundPicture(DrawSurface& surface, int32_t W, int32_t H, int32_t mode, const Graphic& graphic);

} // namespace tessaviro
