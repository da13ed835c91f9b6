#pragma once

#include <cstdint>

namespace tessaviro {

// Row loops over pixel words, written so the compiler vectorises them. Pixels are
// 0xAARRGGBB words with straight (not premultiplied) alpha.

// Sets the alpha byte of n pixels to 255.
void SetOpaqueRow(uint32_t* row, int32_t n);

// Replaces the alpha byte of each pixel by the blue byte of the mask pixel.
void AlphaFromBlueRow(uint32_t* row, const uint32_t* mask, int32_t n);

// dst := dst * (1 - a) + src * a per channel (alpha included), a = blue of mask / 255.
void BlendByMaskRow(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n);

// Source-over of straight-alpha src onto dst: colours dst + (src - dst) * a,
// alpha a + dstAlpha * (1 - a), a = src alpha / 255.
void BlendOverRow(uint32_t* dst, const uint32_t* src, int32_t n);

// Straight-alpha pixels composed over black and made opaque: c * a / 255, alpha 255.
void FlattenOnBlackRow(uint32_t* dst, const uint32_t* src, int32_t n);

// True when every pixel of the row is opaque.
bool RowIsOpaque(const uint32_t* row, int32_t n);

} // namespace tessaviro
