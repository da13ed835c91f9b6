#pragma once

#include "draw/Raster32.h"

#include <cstdint>

namespace tessaviro {

// Alpha blending of whole rasters, as the fades use it.
//
// A draw of a source raster onto a destination raster either copies it (opaque) or
// mixes it over the destination (blend): each colour channel becomes
// B + (F - B) * a / 255, where F is the source channel, B the destination channel and
// a = source pixel alpha * master alpha / 255. The integer arithmetic stays within 1 of
// that formula on every channel. A blended pixel comes out opaque (alpha 255): the
// screen shows colour only, and an opaque result keeps later copies honest.
enum class DrawMode { Opaque, Blend };

// out[i] := back[i] blended with front[i] at master alpha (0..255). out may be back.
void BlendRow(uint32_t* out, const uint32_t* back, const uint32_t* front, int32_t count,
              uint32_t masterAlpha);

// out[i] := front[i] blended over black (a zero pixel) at master alpha: the source
// at masterAlpha/255 of its brightness.
void FadeRow(uint32_t* out, const uint32_t* front, int32_t count, uint32_t masterAlpha);

// The same two for a front row whose pixels are all opaque (the fades make their
// slides so first), without looking at the alphas; bit for bit the same results.
void BlendOpaqueRow(uint32_t* out, const uint32_t* back, const uint32_t* front, int32_t count,
                    uint32_t masterAlpha);
void FadeOpaqueRow(uint32_t* out, const uint32_t* front, int32_t count, uint32_t masterAlpha);

// The fades' frames over the band of rows [firstRow, endRow), on plain row memory so
// that bands can run on two threads at once. The front rows must be opaque. Only the
// part that all the rasters have is written: out may be larger than the slides (a
// screen larger than the slide keeps the rest).
// out := back blended with front at master alpha.
void BlendOpaqueRows(const PixelRows& out, const ConstPixelRows& back, const ConstPixelRows& front,
                     uint32_t masterAlpha, int32_t firstRow, int32_t endRow);
// out := front over black at master alpha.
void FadeOpaqueRows(const PixelRows& out, const ConstPixelRows& front, uint32_t masterAlpha, int32_t firstRow,
                    int32_t endRow);

// Sets every pixel's alpha to 255, keeping the colour.
void SetOpaqueAlpha(Raster32& raster);

// Draws source onto target at (0, 0), clipped to the common size, in the given mode.
// A master alpha of 0 in blend mode leaves target unchanged.
void DrawRaster(Raster32& target, const Raster32& source, DrawMode mode, uint32_t masterAlpha);

// target := back blended with front at master alpha, clipped to the common size; the
// same result as copying back onto target and then blending front over it, in one pass.
void DrawBlendedPair(Raster32& target, const Raster32& back, const Raster32& front, uint32_t masterAlpha);

// target := front over black at master alpha, clipped to the common size; rows of
// target outside front's size become black. The same result as filling target with 0
// and then blending front over it.
void DrawFadedFromBlack(Raster32& target, const Raster32& front, uint32_t masterAlpha);

} // namespace tessaviro
