/*
 * Checks how pictures are placed and masked onto rasters. FitRect scales a picture into a target
 * while keeping its shape and centres it. DrawRasterMasked stretches a picture, and optionally a
 * mask, into a rectangle of the target. Graphic blends partly transparent pixels when it draws.
 * DrawBackgroundPicture chooses tiling, centring or fitting from a mode number. Most pictures are
 * built by Coded, whose pixels hold their own coordinates, so a matching target pixel shows
 * exactly which source pixel landed there.
 */
#include "draw/Placement.h"

#include "draw/DrawSurface.h"
#include "draw/Graphic.h"
#include "draw/Raster32.h"

#include <gtest/gtest.h>

namespace tessaviro {
namespace {

// No picture drawn here uses this colour, so any target pixel that still holds it was left
// untouched.
constexpr uint32_t Backdrop = 0xFF204060u;

// W and H are the target size and w and h the picture size; the expected Rect is left, top, right,
// bottom with right and bottom exclusive.
struct FitCase {
    int32_t W, H, w, h;
    Rect expected;
};

TEST(FitRect, Examples) {
    // The worked cases: 1000 x 500 scales to 1024 x 512, leaving (768 - 512) / 2 = 128 above. 500
    // x 1000 scales to 384 x 768 with left (1024 - 384) / 2 = 320. 6000 x 4000 is narrower than
    // 16:9, so the height fills 1080, the width is 1620 and the left edge is 150. A picture width
    // of 0 and a target of 0 x 0 are the degenerate inputs.
    const FitCase cases[] = {
        {1024, 768, 0, 500, {0, 0, 1024, 768}},
        {1024, 768, 800, 600, {0, 0, 1024, 768}}, // equal ratios take the width branch
        {1024, 768, 1000, 500, {0, 128, 1024, 640}},
        {1024, 768, 500, 1000, {320, 0, 704, 768}},
        {1024, 768, 3, 512, {510, 0, 514, 768}}, // Round(4.5) = 4, ties to even
        {1024, 768, 5, 512, {508, 0, 516, 768}}, // Round(7.5) = 8
        {0, 0, 10, 10, {0, 0, 0, 0}},
        {1920, 1080, 6000, 4000, {150, 0, 1770, 1080}},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(FitRect(c.W, c.H, c.w, c.h), c.expected) << c.W << "x" << c.H << " " << c.w << "x" << c.h;
    }
}

// A picture whose pixels tell their own coordinates.
Raster32 Coded(int32_t w, int32_t h) {
    Raster32 r(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The second and third channel arguments take the low bytes of x and y, and the last
            // packs their high bits four apiece, so each pixel of a picture up to 4096 on a side
            // has its own value.
            r.SetPixel(x, y, Argb(255, x & 0xFF, y & 0xFF, (x >> 8) << 4 | (y >> 8)));
        }
    }
    return r;
}

Graphic CodedGraphic(int32_t w, int32_t h) {
    // The flag is false here, while the Graphic test below sets it true for a picture whose alpha
    // is blended.
    return Graphic{Coded(w, h), false};
}

Raster32 Solid(int32_t w, int32_t h, uint32_t pixel) {
    Raster32 r(w, h);
    r.Fill(pixel);
    return r;
}

TEST(ApplyMaskAlpha, AlphaBecomesTheMaskBlue) {
    Raster32 target = Solid(2, 1, 0x11223344u);
    Raster32 mask(2, 1);
    // Only the mask's blue byte counts: this pixel's A0 becomes the alpha, and the next pixel's 07
    // is used even though its own alpha is 0 and its red and green are FF.
    mask.SetPixel(0, 0, 0xFF0000A0u);
    mask.SetPixel(1, 0, 0x00FFFF07u);
    ApplyMaskAlpha(target, mask);
    EXPECT_EQ(target.Pixel(0, 0), 0xA0223344u);
    EXPECT_EQ(target.Pixel(1, 0), 0x07223344u);
}

TEST(DrawRasterMasked, SolidPictureFillsExactlyTheRectangle) {
    Raster32 picture = Solid(7, 5, 0x00FF0000u); // alpha 0: made opaque first
    Raster32 target = Solid(40, 30, Backdrop);
    DrawRasterMasked(picture, target, {5, 4, 25, 19}, nullptr);
    // The picture itself is changed in place: its alpha has been raised to FF before drawing.
    EXPECT_EQ(picture.Pixel(3, 3), 0xFFFF0000u);
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 25 && y >= 4 && y < 19;
            ASSERT_EQ(target.Pixel(x, y), inside ? 0xFFFF0000u : Backdrop) << x << "," << y;
        }
    }
}

TEST(DrawRasterMasked, WhiteMaskIsNoMaskAndBlackMaskChangesNothing) {
    // A 7 x 5 picture stretched into 20 x 15 must cover every pixel of the rectangle and nothing
    // outside it.
    const Rect R{-3, 2, 31, 27}; // reaches past the left edge
    // One source is smaller than the 34 x 25 rectangle and one is larger, so both growing and
    // shrinking are checked, each clipped at x = 0.
    for (const Raster32& source : {Coded(17, 13), Coded(90, 70)}) {
        Raster32 plainPicture = source;
        Raster32 plain = Solid(30, 30, Backdrop);
        DrawRasterMasked(plainPicture, plain, R, nullptr);

        Raster32 whitePicture = source;
        Raster32 white = Solid(30, 30, Backdrop);
        // The mask is 100 x 100, so it too must be stretched to the rectangle; a fully white mask
        // must give the same result as passing no mask.
        const Raster32 whiteMask = Solid(100, 100, 0xFFFFFFFFu);
        DrawRasterMasked(whitePicture, white, R, &whiteMask);
        EXPECT_EQ(white.Image(), plain.Image());

        Raster32 blackPicture = source;
        Raster32 black = Solid(30, 30, Backdrop);
        const Raster32 blackMask = Solid(100, 100, 0xFF000000u);
        DrawRasterMasked(blackPicture, black, R, &blackMask);
        EXPECT_EQ(black.Image(), Solid(30, 30, Backdrop).Image());
    }
}

TEST(DrawRasterMasked, MaskIsStretchedToTheRectangleLikeThePicture) {
    // Left half white, right half black, on a 100 x 100 mask drawn into a 40 x 20 rectangle.
    Raster32 mask = Solid(100, 100, 0xFF000000u);
    for (int32_t y = 0; y < 100; ++y) {
        for (int32_t x = 0; x < 50; ++x) {
            mask.SetPixel(x, y, 0xFFFFFFFFu);
        }
    }
    Raster32 picture = Solid(10, 10, 0xFFFFFFFFu);
    Raster32 target = Solid(60, 40, 0xFF000000u);
    DrawRasterMasked(picture, target, {10, 10, 50, 30}, &mask);
    // The left 50 of the mask's 100 columns map onto rectangle columns 10 to 29 and the right half
    // onto 30 to 49. Column 5 lies outside the rectangle and stays black.
    EXPECT_EQ(target.Pixel(12, 20), 0xFFFFFFFFu);
    EXPECT_EQ(target.Pixel(28, 20), 0xFFFFFFFFu);
    EXPECT_EQ(target.Pixel(32, 20), 0xFF000000u);
    EXPECT_EQ(target.Pixel(48, 20), 0xFF000000u);
    EXPECT_EQ(target.Pixel(5, 20), 0xFF000000u);
    // A grey mask blends half and half.
    const Raster32 grey = Solid(3, 3, 0xFF808080u);
    Raster32 greyPicture = Solid(4, 4, 0xFFFFFFFFu);
    Raster32 greyTarget = Solid(8, 8, 0xFF000000u);
    DrawRasterMasked(greyPicture, greyTarget, {0, 0, 8, 8}, &grey);
    // Mask blue 80 weights a white picture against a black target, giving 80 in every channel.
    EXPECT_EQ(greyTarget.Pixel(4, 4), 0xFF808080u);
}

TEST(DrawRasterMasked, EmptyMaskHidesThePicture) {
    Raster32 picture = Solid(4, 4, 0xFFFFFFFFu);
    Raster32 target = Solid(8, 8, Backdrop);
    // A default-constructed mask has no pixels. Unlike a null mask, it hides the picture
    // completely.
    const Raster32 empty;
    DrawRasterMasked(picture, target, {0, 0, 8, 8}, &empty);
    EXPECT_EQ(target.Image(), Solid(8, 8, Backdrop).Image());
}

TEST(DrawRasterMasked, OneToOneIsAnExactCopyAndRectangleOutsideDrawsNothing) {
    Raster32 picture = Coded(300, 200);
    Raster32 target = Solid(100, 100, Backdrop);
    // The rectangle is 300 x 200, the same size as the picture, so the copy is one to one. Target
    // (0, 0) therefore receives picture (100, 50), and target (99, 99) receives picture (199,
    // 149).
    DrawRasterMasked(picture, target, {-100, -50, 200, 150}, nullptr);
    EXPECT_EQ(target.Pixel(0, 0), picture.Pixel(100, 50));
    EXPECT_EQ(target.Pixel(99, 99), picture.Pixel(199, 149));

    Raster32 untouched = Solid(10, 10, Backdrop);
    // The rectangle starts at (20, 20), beyond this 10 x 10 target on both axes.
    DrawRasterMasked(picture, untouched, {20, 20, 40, 40}, nullptr);
    EXPECT_EQ(untouched.Image(), Solid(10, 10, Backdrop).Image());
}

TEST(Graphic, TransparentPartsBlendOverWhatIsUnder) {
    Graphic g{Raster32(2, 1), true};
    g.Pixels.SetPixel(0, 0, 0x00FFFFFFu);
    g.Pixels.SetPixel(1, 0, 0x80FFFFFFu);
    Raster32 target = Solid(4, 1, 0xFF000000u);
    RasterSurface surface(target);
    g.DrawAt(surface, 1, 0);
    // An alpha of 0 leaves the black underneath. An alpha of 80 mixes white and black to 80 in
    // each channel at the next pixel.
    EXPECT_EQ(target.Pixel(1, 0), 0xFF000000u);
    EXPECT_EQ(target.Pixel(2, 0), 0xFF808080u);
    // On a new raster the transparent parts stay black.
    const Raster32 flat = g.ToRaster();
    EXPECT_EQ(flat.Pixel(0, 0) & 0x00FFFFFFu, 0u);
}

TEST(DrawBackgroundPicture, TilesRowsFromTheTopLeft) {
    const Graphic g = CodedGraphic(300, 200);
    Raster32 bg = Solid(1024, 768, Backdrop);
    RasterSurface surface(bg);
    DrawBackgroundPicture(surface, 1024, 768, 0, g);
    for (int32_t ty : {0, 200, 400, 600}) {
        for (int32_t tx : {0, 300, 600, 900}) {
            // Mode 0 repeats the 300 x 200 picture from the origin, so every tile corner and the
            // same offset inside each tile show the same source pixel.
            EXPECT_EQ(bg.Pixel(tx, ty), g.Pixels.Pixel(0, 0)) << tx << "," << ty;
            EXPECT_EQ(bg.Pixel(tx + 17, ty + 11), g.Pixels.Pixel(17, 11));
        }
    }
    // 1023 mod 300 = 123 and 767 mod 200 = 167, so the last target pixel falls inside a clipped
    // partial tile.
    EXPECT_EQ(bg.Pixel(1023, 767), g.Pixels.Pixel(123, 167));
}

struct CentreCase {
    int32_t w, h;
    Point at;
};

TEST(DrawBackgroundPicture, CentresUnscaledWhenItFits) {
    // (1024 - 200) / 2 = 412 and (768 - 100) / 2 = 334. The 1025-wide picture lands at x 0 and y
    // (768 - 500) / 2 = 134.
    const CentreCase cases[] = {
        {200, 100, {412, 334}}, {1025, 500, {0, 134}}, // one pixel too wide still counts as fitting
    };
    for (const CentreCase& c : cases) {
        const Graphic g = CodedGraphic(c.w, c.h);
        Raster32 bg = Solid(1024, 768, Backdrop);
        RasterSurface surface(bg);
        DrawBackgroundPicture(surface, 1024, 768, 2, g);
        EXPECT_EQ(bg.Pixel(c.at.X, c.at.Y), g.Pixels.Pixel(0, 0)) << c.w;
        EXPECT_EQ(bg.Pixel(c.at.X + 5, c.at.Y + 7), g.Pixels.Pixel(5, 7));
        // When the picture starts at x 0 there is no column to its left to check.
        if (c.at.X > 0) {
            EXPECT_EQ(bg.Pixel(c.at.X - 1, c.at.Y), Backdrop);
        }
        EXPECT_EQ(bg.Pixel(c.at.X, c.at.Y - 1), Backdrop);
        // The row just below the picture must keep the backdrop, so the centred picture was not
        // stretched vertically.
        EXPECT_EQ(bg.Pixel(c.at.X, c.at.Y + c.h), Backdrop);
    }
}

TEST(DrawBackgroundPicture, LargePictureIsFittedWhenCentred) {
    // 2048 x 500 on 1024 x 768: FitRect gives (0, 259, 1024, 509).
    Raster32 bg = Solid(1024, 768, Backdrop);
    RasterSurface surface(bg);
    const Graphic g{Solid(2048, 500, 0xFF00FF00u), false};
    DrawBackgroundPicture(surface, 1024, 768, 7, g);
    // The fitted picture is 1024 x 250, so rows 259 to 508 are green and the rows just outside
    // them keep the backdrop.
    EXPECT_EQ(bg.Pixel(0, 258), Backdrop);
    EXPECT_EQ(bg.Pixel(0, 259), 0xFF00FF00u);
    EXPECT_EQ(bg.Pixel(1023, 508), 0xFF00FF00u);
    EXPECT_EQ(bg.Pixel(1023, 509), Backdrop);
}

TEST(DrawBackgroundPicture, FitModeStretchesSmallPictureUp) {
    Raster32 bg = Solid(400, 300, Backdrop);
    RasterSurface surface(bg);
    const Graphic g{Solid(40, 10, 0xFF0000FFu), false};
    DrawBackgroundPicture(surface, 400, 300, 1, g);
    // FitRect(400, 300, 40, 10) = (0, 100, 400, 200).
    EXPECT_EQ(bg.Pixel(0, 99), Backdrop);
    EXPECT_EQ(bg.Pixel(0, 100), 0xFF0000FFu);
    EXPECT_EQ(bg.Pixel(399, 199), 0xFF0000FFu);
    EXPECT_EQ(bg.Pixel(399, 200), Backdrop);
}

} // namespace
} // namespace tessaviro
