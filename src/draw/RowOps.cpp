/*
 * Per-pixel row loops over 0xAARRGGBB words: each public function walks n pixels on its own, and
 * the blends go through Mix, which weights one byte lane and rounds with Div255. The target_clones
 * attribute builds an AVX2 copy and a default copy of each loop, and the one that suits the
 * processor is picked when the program loads.
 */
#include "draw/RowOps.h"

namespace tessaviro {
namespace {

// x / 255 rounded to nearest, exact for 0 <= x <= 255 * 255.
inline uint32_t Div255(uint32_t x) {
    x += 128;
    // Worked through: x = 255 * 255 = 65025 becomes 65153, 65153 >> 8 = 254, and (65153 + 254) >>
    // 8 = 255. For x = 128 the result is 1, since 128 / 255 rounds up.
    return (x + (x >> 8)) >> 8;
}

// Takes the byte at shift from both words and weights dst by 255 - a and src by a. The sum is at
// most 255 * 255, so Div255 stays exact. The result is shifted back into place so the four lanes
// can be ORed without overlap. Example: d = 0, s = 255, a = 128 gives 255 * 128 = 32640, which
// rounds to 128.
inline uint32_t Mix(uint32_t d, uint32_t s, uint32_t a, int shift) {
    const uint32_t dc = (d >> shift) & 0xFF;
    const uint32_t sc = (s >> shift) & 0xFF;
    return Div255(dc * (255 - a) + sc * a) << shift;
}

} // namespace

#define TESSAVIRO_CLONES __attribute__((target_clones("avx2", "default")))

TESSAVIRO_CLONES void SetOpaqueRow(uint32_t* row, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        // The OR sets only the alpha byte and leaves the colour bytes as they were.
        row[i] |= 0xFF000000u;
    }
}

TESSAVIRO_CLONES void AlphaFromBlueRow(uint32_t* row, const uint32_t* mask, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        // Shifting by 24 pushes everything above the mask's low (blue) byte out of the word.
        row[i] = (row[i] & 0x00FFFFFFu) | (mask[i] << 24);
    }
}

TESSAVIRO_CLONES void BlendByMaskRow(uint32_t* dst, const uint32_t* src, const uint32_t* mask, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        // Only the blue byte of the mask is the weight; its other bytes are ignored.
        const uint32_t a = mask[i] & 0xFF;
        const uint32_t d = dst[i];
        const uint32_t s = src[i];
        dst[i] = Mix(d, s, a, 0) | Mix(d, s, a, 8) | Mix(d, s, a, 16) | Mix(d, s, a, 24);
    }
}

TESSAVIRO_CLONES void BlendOverRow(uint32_t* dst, const uint32_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t s = src[i];
        const uint32_t a = s >> 24;
        const uint32_t d = dst[i];
        const uint32_t da = d >> 24;
        // Example: a = 128 and da = 255 give 128 + Div255(255 * 127) = 128 + 127 = 255, so an
        // opaque destination stays opaque.
        const uint32_t outA = a + Div255(da * (255 - a));
        dst[i] = Mix(d, s, a, 0) | Mix(d, s, a, 8) | Mix(d, s, a, 16) | (outA << 24);
    }
}

TESSAVIRO_CLONES void FlattenOnBlackRow(uint32_t* dst, const uint32_t* src, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t s = src[i];
        const uint32_t a = s >> 24;
        // Each colour byte is scaled by the alpha, so a = 0 gives opaque black.
        dst[i] = 0xFF000000u | (Div255(((s >> 16) & 0xFF) * a) << 16) | (Div255(((s >> 8) & 0xFF) * a) << 8) |
                 Div255((s & 0xFF) * a);
    }
}

bool RowIsOpaque(const uint32_t* row, int32_t n) {
    // The AND keeps a bit only if every pixel has it. Starting from the alpha mask means n <= 0
    // reports opaque.
    uint32_t all = 0xFF000000u;
    for (int32_t i = 0; i < n; ++i) {
        all &= row[i];
    }
    return (all & 0xFF000000u) == 0xFF000000u;
}

} // namespace tessaviro
