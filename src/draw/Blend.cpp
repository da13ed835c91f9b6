#include "draw/Blend.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>

namespace tessaviro {
namespace {

// Two 8-bit channels travel in one 32-bit word (red and blue in 0x00FF00FF, green
// alone), each lane wide enough for a product of two bytes. Division by 255 with
// rounding is (t + (t >> 8)) >> 8 with t = x + 128, exact for x up to 255 * 255 and
// free of carries between lanes. These loops have no branches, so the compiler turns
// them into vector code; target_clones picks the AVX2 build at run time.

constexpr uint32_t kRedBlue = 0x00FF00FFu;

inline uint32_t MixAlpha(uint32_t front, uint32_t master) {
    const uint32_t t = (front >> 24) * master + 128u;
    return (t + (t >> 8)) >> 8;
}

inline uint32_t Div255Lanes(uint32_t x) {
    x += 0x00800080u;
    return ((x + ((x >> 8) & kRedBlue)) >> 8) & kRedBlue;
}

// The general case: every pixel brings its own alpha.
__attribute__((target_clones("avx2", "default"))) void
BlendPixels(uint32_t* out, const uint32_t* back, const uint32_t* front, int32_t count, uint32_t master) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t f = front[i];
        const uint32_t b = back[i];
        const uint32_t a = MixAlpha(f, master);
        const uint32_t na = 255u - a;
        const uint32_t rb = Div255Lanes((f & kRedBlue) * a + (b & kRedBlue) * na);
        const uint32_t g = Div255Lanes(((f >> 8) & 0xFFu) * a + ((b >> 8) & 0xFFu) * na);
        out[i] = 0xFF000000u | rb | (g << 8);
    }
}

__attribute__((target_clones("avx2", "default"))) void FadePixels(uint32_t* out, const uint32_t* front,
                                                                  int32_t count, uint32_t master) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t f = front[i];
        const uint32_t a = MixAlpha(f, master);
        const uint32_t rb = Div255Lanes((f & kRedBlue) * a);
        const uint32_t g = Div255Lanes(((f >> 8) & 0xFFu) * a);
        out[i] = 0xFF000000u | rb | (g << 8);
    }
}

// The common case of the fades: an opaque source row, so one alpha for the whole row.
// The row is read as 16-bit words of two channels each; every channel gets a 16-bit
// lane of its own by a mask or a shift, so no unpacking or packing is needed and one
// AVX2 instruction works on 16 channels. The alpha byte goes through the same
// arithmetic and is set to 255 afterwards, while the row is still in cache.
//
// f a + b (255 - a) = 255 b + (f - b) a needs one multiply; the sum lies in 0..65025,
// so computing it modulo 2^16 (where f - b wraps) still gives it exactly. Adding 128
// and taking the high half of a multiply by 257 divides by 255 with rounding.
// Pixel rows are uint32_t; reading them as 16-bit words needs a type that may alias.
using Word = uint16_t __attribute__((may_alias));

inline uint16_t MixChannel(uint16_t f, uint16_t b, uint16_t a) {
    const auto x = static_cast<uint16_t>(b * 255u + static_cast<uint16_t>(f - b) * a + 128u);
    return static_cast<uint16_t>((uint32_t{x} * 257u) >> 16);
}

__attribute__((target_clones("avx2", "default"))) void
BlendWords(Word* out, const Word* back, const Word* front, int32_t count, uint32_t alpha) {
    const auto a = static_cast<uint16_t>(alpha);
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t f = front[i];
        const uint16_t b = back[i];
        const uint16_t low = MixChannel(f & 0xFFu, b & 0xFFu, a);
        const uint16_t high = MixChannel(f >> 8, b >> 8, a);
        out[i] = static_cast<uint16_t>(low | (high << 8));
    }
}

__attribute__((target_clones("avx2", "default"))) void ScaleWords(Word* out, const Word* front, int32_t count,
                                                                  uint32_t alpha) {
    const auto a = static_cast<uint16_t>(alpha);
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t f = front[i];
        const uint16_t low = MixChannel(f & 0xFFu, 0, a);
        const uint16_t high = MixChannel(f >> 8, 0, a);
        out[i] = static_cast<uint16_t>(low | (high << 8));
    }
}

__attribute__((target_clones("avx2", "default"))) void SetAlphaRow(uint32_t* row, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        row[i] |= 0xFF000000u;
    }
}

__attribute__((target_clones("avx2", "default"))) bool RowIsOpaque(const uint32_t* row, int32_t count) {
    uint32_t all = 0xFFFFFFFFu;
    for (int32_t i = 0; i < count; ++i) {
        all &= row[i];
    }
    return (all >> 24) == 0xFFu;
}

// The opaque rows once more, written out for AVX2: the compiler's version of the
// loops above keeps the alpha pass apart and leaves the frame compute-bound, while
// this one does everything in one pass with the pixels in registers and so runs at
// the speed of memory. Same arithmetic, lane by lane: the low channel of each 16-bit
// word (blue, red) is masked out, the high one (green, alpha) shifted down; the result
// is x * 257 >> 16 (vpmulhuw) with x = 255 b + (f - b) a + 128 modulo 2^16. The tail
// of a row (under 8 pixels) takes the loops above, so every pixel gets the same value.
__attribute__((target("avx2"))) int32_t
BlendOpaqueAvx2(uint32_t* out, const uint32_t* back, const uint32_t* front, int32_t count, uint32_t alpha) {
    const __m256i a = _mm256_set1_epi16(static_cast<int16_t>(alpha));
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i high = _mm256_set1_epi16(static_cast<int16_t>(0xFF00));
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i k257 = _mm256_set1_epi16(257);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(front + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(back + i));
        // Low channels: 255 b is (b << 8) - b, the shift dropping the high channel.
        const __m256i bl = _mm256_and_si256(b, low);
        const __m256i fl = _mm256_and_si256(f, low);
        const __m256i xl =
            _mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(b, 8), bl),
                             _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(fl, bl), a), half));
        const __m256i rl = _mm256_mulhi_epu16(xl, k257);
        // High channels: 255 b is (b & 0xFF00) - (b >> 8).
        const __m256i bh = _mm256_srli_epi16(b, 8);
        const __m256i fh = _mm256_srli_epi16(f, 8);
        const __m256i xh =
            _mm256_add_epi16(_mm256_sub_epi16(_mm256_and_si256(b, high), bh),
                             _mm256_add_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(fh, bh), a), half));
        const __m256i rh = _mm256_slli_epi16(_mm256_mulhi_epu16(xh, k257), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_or_si256(_mm256_or_si256(rl, rh), opaque));
    }
    return i;
}

// f a + 128, then x * 257 >> 16: the blend over black (b = 0).
__attribute__((target("avx2"))) int32_t FadeOpaqueAvx2(uint32_t* out, const uint32_t* front, int32_t count,
                                                       uint32_t alpha) {
    const __m256i a = _mm256_set1_epi16(static_cast<int16_t>(alpha));
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i k257 = _mm256_set1_epi16(257);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(front + i));
        const __m256i xl = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(f, low), a), half);
        const __m256i xh = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(f, 8), a), half);
        const __m256i rl = _mm256_mulhi_epu16(xl, k257);
        const __m256i rh = _mm256_slli_epi16(_mm256_mulhi_epu16(xh, k257), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_or_si256(_mm256_or_si256(rl, rh), opaque));
    }
    return i;
}

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

} // namespace

void BlendOpaqueRow(uint32_t* out, const uint32_t* back, const uint32_t* front, int32_t count,
                    uint32_t masterAlpha) {
    const uint32_t master = std::min(masterAlpha, 255u);
    if (count <= 0) {
        return;
    }
    const int32_t done = HaveAvx2() ? BlendOpaqueAvx2(out, back, front, count, master) : 0;
    if (done < count) {
        BlendWords(reinterpret_cast<Word*>(out + done), reinterpret_cast<const Word*>(back + done),
                   reinterpret_cast<const Word*>(front + done), (count - done) * 2, master);
        SetAlphaRow(out + done, count - done);
    }
}

void FadeOpaqueRow(uint32_t* out, const uint32_t* front, int32_t count, uint32_t masterAlpha) {
    const uint32_t master = std::min(masterAlpha, 255u);
    if (count <= 0) {
        return;
    }
    const int32_t done = HaveAvx2() ? FadeOpaqueAvx2(out, front, count, master) : 0;
    if (done < count) {
        ScaleWords(reinterpret_cast<Word*>(out + done), reinterpret_cast<const Word*>(front + done),
                   (count - done) * 2, master);
        SetAlphaRow(out + done, count - done);
    }
}

void BlendRow(uint32_t* out, const uint32_t* back, const uint32_t* front, int32_t count,
              uint32_t masterAlpha) {
    if (count <= 0) {
        return;
    }
    if (!RowIsOpaque(front, count)) {
        BlendPixels(out, back, front, count, std::min(masterAlpha, 255u));
        return;
    }
    BlendOpaqueRow(out, back, front, count, masterAlpha);
}

void FadeRow(uint32_t* out, const uint32_t* front, int32_t count, uint32_t masterAlpha) {
    if (count <= 0) {
        return;
    }
    if (!RowIsOpaque(front, count)) {
        FadePixels(out, front, count, std::min(masterAlpha, 255u));
        return;
    }
    FadeOpaqueRow(out, front, count, masterAlpha);
}

void BlendOpaqueRows(const PixelRows& out, const ConstPixelRows& back, const ConstPixelRows& front,
                     uint32_t masterAlpha, int32_t firstRow, int32_t endRow) {
    const int32_t width = std::min({out.Width, back.Width, front.Width});
    endRow = std::min({endRow, out.Height, back.Height, front.Height});
    for (int32_t y = std::max(firstRow, 0); y < endRow; ++y) {
        BlendOpaqueRow(out.Row(y), back.Row(y), front.Row(y), width, masterAlpha);
    }
}

void FadeOpaqueRows(const PixelRows& out, const ConstPixelRows& front, uint32_t masterAlpha, int32_t firstRow,
                    int32_t endRow) {
    const int32_t width = std::min(out.Width, front.Width);
    endRow = std::min({endRow, out.Height, front.Height});
    for (int32_t y = std::max(firstRow, 0); y < endRow; ++y) {
        FadeOpaqueRow(out.Row(y), front.Row(y), width, masterAlpha);
    }
}

void SetOpaqueAlpha(Raster32& raster) {
    for (int32_t y = 0; y < raster.Height(); ++y) {
        SetAlphaRow(raster.Row(y), raster.Width());
    }
}

void DrawRaster(Raster32& target, const Raster32& source, DrawMode mode, uint32_t masterAlpha) {
    const int32_t width = std::min(target.Width(), source.Width());
    const int32_t height = std::min(target.Height(), source.Height());
    if (width <= 0 || height <= 0 || (mode == DrawMode::Blend && masterAlpha == 0)) {
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        if (mode == DrawMode::Opaque) {
            std::memcpy(target.Row(y), source.Row(y), static_cast<size_t>(width) * sizeof(uint32_t));
        } else {
            BlendRow(target.Row(y), target.Row(y), source.Row(y), width, masterAlpha);
        }
    }
}

void DrawBlendedPair(Raster32& target, const Raster32& back, const Raster32& front, uint32_t masterAlpha) {
    const int32_t width = std::min({target.Width(), back.Width(), front.Width()});
    const int32_t height = std::min({target.Height(), back.Height(), front.Height()});
    for (int32_t y = 0; y < height; ++y) {
        BlendRow(target.Row(y), back.Row(y), front.Row(y), width, masterAlpha);
    }
}

void DrawFadedFromBlack(Raster32& target, const Raster32& front, uint32_t masterAlpha) {
    const int32_t width = std::min(target.Width(), front.Width());
    const int32_t height = std::min(target.Height(), front.Height());
    for (int32_t y = 0; y < target.Height(); ++y) {
        uint32_t* row = target.Row(y);
        int32_t done = 0;
        if (y < height && width > 0) {
            FadeRow(row, front.Row(y), width, masterAlpha);
            done = width;
        }
        std::fill(row + done, row + target.Width(), 0u);
    }
}

} // namespace tessaviro
