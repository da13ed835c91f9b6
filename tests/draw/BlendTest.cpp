/*
 * Checks the row blend routines against two references: a real-valued per-channel formula with a
 * tolerance of one level, and an integer formula that the opaque-row variants must match bit for
 * bit. Each test fills vectors or Raster32 images, runs a blend, fade or raster draw, and compares
 * every colour channel. Pixels outside the range a routine is given are pre-filled with a marker
 * value and checked afterwards to prove that nothing past either end or outside the common part is
 * written. Fades are checked as blends over a back of zero.
 */
#include "draw/Blend.h"

#include "draw/Raster32.h"

#include <cmath>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace tessaviro {
namespace {

// Real-valued blend of one channel, moving from back toward front by alpha / 255: alpha 255 gives
// front and 0 gives back. For example, back 0, front 255 and alpha 128 give 128.0.
double Exact(uint32_t back, uint32_t front, double alpha) {
    return back + (double(front) - back) * alpha / 255.0;
}

// Extracts the 8-bit channel at bit offset shift; shift 24 is the top byte, which the tests treat
// as alpha.
uint32_t Channel(uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFFu;
}

// Every front/back channel pair at a table of alphas, per-pixel alpha 255 and lower.
TEST(Blend, StaysWithinOneOfTheExactFormula) {
    // Master alphas at and beside 0, 128 and 255, plus a few values in between.
    const uint32_t masters[] = {0, 1, 2, 3, 64, 127, 128, 129, 191, 200, 253, 254, 255};
    // Per-pixel alphas of the front; pixel alpha 0 must leave the back unchanged even at master
    // 255.
    const uint32_t pixelAlphas[] = {255, 254, 128, 1, 0};
    std::vector<uint32_t> back(256 * 256);
    std::vector<uint32_t> front(256 * 256);
    std::vector<uint32_t> out(256 * 256);
    for (uint32_t pa : pixelAlphas) {
        // Index f * 256 + b covers all 65536 front/back channel pairs in one row.
        for (uint32_t f = 0; f < 256; ++f) {
            for (uint32_t b = 0; b < 256; ++b) {
                // Red, green and blue each get different values so lanes cannot hide each other.
                front[f * 256 + b] = Argb(pa, f, 255 - f, (f * 7) & 0xFF);
                // The back's top byte varies with b, yet every output alpha byte is still expected
                // to be 255.
                back[f * 256 + b] = Argb(b, b, (b * 13) & 0xFF, 255 - b);
            }
        }
        for (uint32_t m : masters) {
            BlendRow(out.data(), back.data(), front.data(), static_cast<int32_t>(out.size()), m);
            // Effective alpha is pixel alpha times master over 255: 128 with master 255 gives
            // 128.0, and 128 with master 128 gives about 64.25.
            const double a = pa * m / 255.0;
            for (size_t i = 0; i < out.size(); ++i) {
                for (int shift : {0, 8, 16}) {
                    const double want = Exact(Channel(back[i], shift), Channel(front[i], shift), a);
                    ASSERT_LE(std::abs(Channel(out[i], shift) - want), 1.0)
                        << "alpha " << pa << " master " << m << " pixel " << i << " shift " << shift;
                }
                // The output alpha byte is always opaque, whatever the back and front alpha bytes
                // held.
                ASSERT_EQ(out[i] >> 24, 255u);
            }
        }
    }
}

// The blend of opaque rows as it has always been computed, one channel at a time:
// (255 b + (f - b) a + 128) * 257 >> 16, alpha 255.
uint32_t FormulaPixel(uint32_t back, uint32_t front, uint32_t alpha) {
    // Starts with the alpha byte at 255; the loop ORs in the three colour channels.
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const auto b = static_cast<int32_t>(Channel(back, shift));
        const auto f = static_cast<int32_t>(Channel(front, shift));
        // The numerator is in units of 1/255; signed arithmetic keeps f - b negative when the
        // front is darker. For example, b 0, f 255 and alpha 128 give 32640 + 128 = 32768.
        const auto x = static_cast<uint32_t>(255 * b + (f - b) * static_cast<int32_t>(alpha) + 128);
        // Multiplying by 257 and shifting right by 16 divides by 255 with rounding from the +128:
        // 32768 * 257 >> 16 = 128.
        out |= ((x * 257u) >> 16) << shift;
    }
    return out;
}

TEST(Blend, OpaqueRowsAreTheFormulaBitForBitAtEveryLengthAndOffset) {
    // Lengths around the vector width and unaligned starts: the vector loop, its tail
    // and the scalar loop must agree pixel for pixel.
    std::vector<uint32_t> back(80);
    std::vector<uint32_t> front(80);
    for (size_t i = 0; i < back.size(); ++i) {
        // Scrambled colour bits from a multiplicative step; the top byte is forced to 255 so every
        // pixel is opaque.
        back[i] = static_cast<uint32_t>(i * 2654435761u) | 0xFF000000u;
        front[i] = static_cast<uint32_t>(i * 40503u + 0x9E3779B9u) | 0xFF000000u;
    }
    for (uint32_t a : {0u, 1u, 23u, 127u, 128u, 254u, 255u}) {
        for (int32_t offset : {0, 1, 3}) {
            // Counts run from 0, where nothing may be written, up to 41 at each start offset.
            for (int32_t count = 0; count <= 41; ++count) {
                // Marker fill: pixels outside [offset, offset + count) must keep it, showing that
                // neither end is overrun.
                std::vector<uint32_t> blended(back.size(), 0x5A5A5A5Au);
                std::vector<uint32_t> faded(back.size(), 0x5A5A5A5Au);
                BlendOpaqueRow(blended.data() + offset, back.data() + offset, front.data() + offset, count,
                               a);
                // The fade is expected to equal the formula with a back of 0.
                FadeOpaqueRow(faded.data() + offset, front.data() + offset, count, a);
                for (int32_t i = 0; i < static_cast<int32_t>(back.size()); ++i) {
                    const bool inside = i >= offset && i < offset + count;
                    const auto at = static_cast<size_t>(i);
                    ASSERT_EQ(blended[at], inside ? FormulaPixel(back[at], front[at], a) : 0x5A5A5A5Au)
                        << "alpha " << a << " offset " << offset << " count " << count << " pixel " << i;
                    ASSERT_EQ(faded[at], inside ? FormulaPixel(0, front[at], a) : 0x5A5A5A5Au)
                        << "alpha " << a << " offset " << offset << " count " << count << " pixel " << i;
                }
            }
        }
    }
}

TEST(Blend, BandsOfRowsMakeTheWholeAndStayInsideTheCommonPart) {
    // Slides of 37 x 11 on a larger canvas: the bands write the slides' part only.
    Raster32 oldSlide(37, 11);
    Raster32 newSlide(37, 11);
    for (int32_t y = 0; y < 11; ++y) {
        for (int32_t x = 0; x < 37; ++x) {
            oldSlide.SetPixel(x, y, Argb(255, x * 7, y * 20, 200 - x));
            newSlide.SetPixel(x, y, Argb(255, 255 - y * 9, x * 3, y * 5));
        }
    }
    const ConstPixelRows back = std::as_const(oldSlide).Rows();
    const ConstPixelRows front = std::as_const(newSlide).Rows();
    // Splits of 0 and 11 make one of the two calls cover no rows at all.
    for (int32_t split : {0, 1, 5, 11}) {
        Raster32 canvas(40, 13);
        canvas.Fill(0x11223344u);
        // The two trailing arguments are a first and an end row; the later band is drawn first, so
        // the result must not depend on call order.
        BlendOpaqueRows(canvas.Rows(), back, front, 77, split, 11);
        BlendOpaqueRows(canvas.Rows(), back, front, 77, 0, split);
        Raster32 faded(40, 13);
        faded.Fill(0x11223344u);
        FadeOpaqueRows(faded.Rows(), front, 77, 0, split);
        // An end row of 99 lies past the slides' 11 rows; rows below 11 are still the only ones
        // expected to change.
        FadeOpaqueRows(faded.Rows(), front, 77, split, 99);
        for (int32_t y = 0; y < 13; ++y) {
            for (int32_t x = 0; x < 40; ++x) {
                // The canvas is 40 x 13, larger than the 37 x 11 slides; the margin must keep its
                // fill.
                const bool inside = x < 37 && y < 11;
                ASSERT_EQ(canvas.Pixel(x, y),
                          inside ? FormulaPixel(oldSlide.Pixel(x, y), newSlide.Pixel(x, y), 77) : 0x11223344u)
                    << "split " << split << " at " << x << "," << y;
                ASSERT_EQ(faded.Pixel(x, y), inside ? FormulaPixel(0, newSlide.Pixel(x, y), 77) : 0x11223344u)
                    << "split " << split << " at " << x << "," << y;
            }
        }
    }
}

TEST(Blend, EndsOfTheRangeAreExact) {
    // The third back pixel has alpha byte 0; at master 0 the output must be that pixel with its
    // alpha forced to 255.
    const std::vector<uint32_t> back = {0xFF000000u, 0xFF102030u, 0x00FFFFFFu, 0xFFFEFDFCu};
    const std::vector<uint32_t> front = {0xFFFFFFFFu, 0xFF405060u, 0xFF010203u, 0xFF000000u};
    std::vector<uint32_t> out(back.size());
    BlendRow(out.data(), back.data(), front.data(), 4, 255);
    // At master 255 the output equals the front exactly; every front pixel here already has alpha
    // 255.
    EXPECT_EQ(out, front);
    BlendRow(out.data(), back.data(), front.data(), 4, 0);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i], back[i] | 0xFF000000u);
    }
    // Out of range master alpha counts as fully opaque.
    BlendRow(out.data(), back.data(), front.data(), 4, 9999);
    EXPECT_EQ(out, front);
}

TEST(Blend, FadeFromBlackIsABlendOverZero) {
    std::vector<uint32_t> front(1000);
    for (size_t i = 0; i < front.size(); ++i) {
        front[i] = static_cast<uint32_t>(i * 2654435761u) | 0xFF000000u;
    }
    const std::vector<uint32_t> zero(front.size(), 0u);
    for (uint32_t m : {0u, 10u, 13u, 128u, 255u}) {
        std::vector<uint32_t> faded(front.size());
        std::vector<uint32_t> blended(front.size());
        FadeRow(faded.data(), front.data(), 1000, m);
        BlendRow(blended.data(), zero.data(), front.data(), 1000, m);
        // Fade and blend over zero must agree bit for bit, not within a tolerance.
        EXPECT_EQ(faded, blended) << m;
    }
}

TEST(Blend, RasterDrawsFollowTheirMode) {
    Raster32 back(7, 5);
    back.Fill(0xFF204060u);
    Raster32 front(9, 4); // other size: the draw is clipped to the common part
    // The front's alpha byte is 0x80, so its pixel alpha is 128.
    front.Fill(0x80C0A080u);

    Raster32 target = back;
    // In Blend mode, master 0 leaves the target untouched.
    DrawRaster(target, front, DrawMode::Blend, 0);
    EXPECT_EQ(target.Pixel(0, 0), 0xFF204060u);

    // Opaque mode copies the front pixel as it is, alpha byte included, even at master 0. Row 4
    // lies outside the front's 4 rows and keeps the back.
    DrawRaster(target, front, DrawMode::Opaque, 0);
    EXPECT_EQ(target.Pixel(6, 3), 0x80C0A080u);
    EXPECT_EQ(target.Pixel(6, 4), 0xFF204060u);

    // Pixel alpha 128 halves the master alpha.
    target = back;
    DrawRaster(target, front, DrawMode::Blend, 255);
    // Red goes from 0x20 toward 0xC0 with effective alpha 128, which gives about 112.
    EXPECT_NEAR(double(Channel(target.Pixel(3, 2), 16)), Exact(0x20, 0xC0, 128.0), 1.0);

    // Every alpha byte becomes 255, so a blend at master 255 reproduces the front exactly.
    SetOpaqueAlpha(front);
    EXPECT_EQ(front.Pixel(8, 3), 0xFFC0A080u);
    target = back;
    DrawRaster(target, front, DrawMode::Blend, 255);
    EXPECT_EQ(target.Pixel(3, 2), 0xFFC0A080u);
}

TEST(Blend, OnePassDrawsEqualTheTwoStepComposition) {
    Raster32 oldImage(33, 9);
    Raster32 newImage(33, 9);
    for (int32_t y = 0; y < 9; ++y) {
        for (int32_t x = 0; x < 33; ++x) {
            oldImage.SetPixel(x, y, Argb(255, x * 7, y * 20, 200 - x));
            // The new image's pixel alpha varies with x, so the one-pass draw must apply per-pixel
            // alpha as the two-step draw does.
            newImage.SetPixel(x, y, Argb(x * 8, 255 - y * 9, x * 3, y * 5));
        }
    }
    for (uint32_t v : {1u, 23u, 127u, 253u}) {
        Raster32 twoStep(33, 9);
        // The first step copies the old image into a fresh raster; the second blends the new image
        // over it.
        DrawRaster(twoStep, oldImage, DrawMode::Opaque, 255);
        DrawRaster(twoStep, newImage, DrawMode::Blend, v);
        Raster32 onePass(33, 9);
        DrawBlendedPair(onePass, oldImage, newImage, v);
        EXPECT_TRUE(onePass.Image() == twoStep.Image()) << v;

        Raster32 fromBlack(33, 9);
        // The target is filled with a non-black colour first, so the fade from black must
        // overwrite every pixel regardless of what was there.
        fromBlack.Fill(0xFF123456u);
        DrawFadedFromBlack(fromBlack, newImage, v);
        Raster32 filled(33, 9);
        filled.Fill(0);
        DrawRaster(filled, newImage, DrawMode::Blend, v);
        EXPECT_TRUE(fromBlack.Image() == filled.Image()) << v;
    }
}

} // namespace
} // namespace tessaviro
