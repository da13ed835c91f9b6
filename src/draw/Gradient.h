#pragma once

#include "base/Rect.h"
#include "draw/DrawSurface.h"

#include <array>
#include <cstdint>

namespace tessaviro {

// Background style index 1..8 (the package's numbering) -> gradient style number.
// Index 0 is not a style; it maps to 1 so a stray zero still paints top-to-bottom bands.
inline constexpr std::array<uint8_t, 9> GradientStyleMap = {1, 1, 0, 2, 3, 4, 5, 10, 12};

// The style number for a background style index; an index outside 1..8 is treated
// as 1 (top-to-bottom bands) so a damaged package still paints a gradient.
constexpr uint8_t GradientStyleFor(int32_t backgroundStyle) {
    return backgroundStyle >= 1 && backgroundStyle <= 8 ? GradientStyleMap[backgroundStyle] : 1;
}

// Band colour: for each channel (start + MulDiv(i, end - start, d)) mod 256, as a
// stored colour 0x00BBGGRR.
uint32_t GradientBandColor(uint32_t startColor, uint32_t endColor, int32_t i, int32_t d);

// Paints the two-colour gradient of the style number on (0, 0, area.Right,
// area.Bottom) of the target; area's left and top are ignored. Colours are stored
// colours 0x00BBGGRR. Style numbers: 0, 1, 2, 3, 4, 5, 10, 12; any other paints white.
void DrawGradient(DrawSurface& target, int32_t style, uint32_t startColor, uint32_t endColor,
                  const Rect& area);

// The same, straight into a raster of exactly area.Right x area.Bottom pixels.
void DrawGradientInto(Raster32& raster, int32_t style, uint32_t startColor, uint32_t endColor);

} // namespace tessaviro
