// What the screen shows, effect by effect: only old and new pixels while an effect
// runs, exactly the new slide after the closing paint; and no effect misbehaves on
// slides of a pixel or two, or with odd step sizes.

#include "support/TransTestApp.h"
#include "trans/Effects.h"
#include "trans/Playback.h"

#include <gtest/gtest.h>
#include <string>

namespace tessaviro {
namespace {

using transtest::EnsureApplication;
using transtest::Filled;

// Old and new pixels are told apart by their red byte; the other bytes vary by
// position, so a piece copied to the wrong place is caught where it must be in place.
constexpr uint32_t OldTag = 0x11;
constexpr uint32_t NewTag = 0x22;

Raster32 Tagged(int32_t w, int32_t h, uint32_t tag) {
    Raster32 r(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            r.SetPixel(x, y,
                       Argb(255, tag, static_cast<uint32_t>(x * 5 + y) & 0xFF,
                            static_cast<uint32_t>(y * 3 + x) & 0xFF));
        }
    }
    return r;
}

uint32_t Tag(uint32_t pixel) {
    return (pixel >> 16) & 0xFF;
}

// Unfold effects copy the new slide onto its own place: a pixel is either still the old
// one or already the new one at the same position.
bool InPlace(int32_t effect) {
    return effect >= 23 && effect <= 64;
}

class FamilyPixels : public ::testing::TestWithParam<int32_t> {};

TEST_P(FamilyPixels, MidRunMixesOnlyOldAndNewAndTheEndIsTheNewSlide) {
    EnsureApplication();
    const int32_t effect = GetParam();
    if (FamilyFor(effect).Routine == nullptr) {
        GTEST_SKIP() << "family not built";
    }
    const int32_t w = 61;
    const int32_t h = 43;
    const int32_t step = 8;
    const Raster32 oldSlide = Tagged(w, h, OldTag);
    const Raster32 newSlide = Tagged(w, h, NewTag);

    // First learn the length of the run, then stop the picture half way through it.
    Raster32 screen = Tagged(w, h, OldTag);
    RasterSurface surface(screen);
    TransitionEngine engine;
    const int32_t frames = PlayTransition(engine, surface, newSlide, effect, 0, step);
    ASSERT_GT(frames, 1);
    EXPECT_TRUE(screen.Image() == newSlide.Image());

    const int32_t middle = frames / 2;
    Raster32 midScreen;
    screen = Tagged(w, h, OldTag);
    PlayTransition(engine, surface, newSlide, effect, 0, step, [&](const PaintRecord& p) {
        if ((p.Frame > middle || p.Frame == 0) && midScreen.IsEmpty()) {
            midScreen.Image() = screen.Image().copy();
        }
    });
    ASSERT_FALSE(midScreen.IsEmpty());
    int64_t oldCount = 0;
    int64_t newCount = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t pixel = midScreen.Pixel(x, y);
            if (InPlace(effect)) {
                ASSERT_TRUE(pixel == oldSlide.Pixel(x, y) || pixel == newSlide.Pixel(x, y)) << x << "," << y;
            }
            const uint32_t tag = Tag(pixel);
            ASSERT_TRUE(tag == OldTag || tag == NewTag) << x << "," << y;
            (tag == OldTag ? oldCount : newCount) += 1;
        }
    }
    EXPECT_GT(newCount, 0);
    if (effect <= 64) { // the line drops cover everything with new pixels from their first frame
        EXPECT_GT(oldCount, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, FamilyPixels, ::testing::Range(1, 69),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return std::to_string(info.param);
                         });

// Slides of a pixel or two and extreme step sizes: every effect still ends on the new
// slide, and nothing outside the slide's rectangle changes.
TEST(FamilyEdges, TinySlidesAndOddStepSizes) {
    EnsureApplication();
    struct Size {
        int32_t w, h;
    };
    TransitionEngine engine;
    for (const Size z : {Size{1, 1}, Size{2, 3}, Size{3, 1}, Size{7, 2}}) {
        for (const int32_t step : {1, 3, 4, 64}) {
            for (int32_t effect = 1; effect <= 68; ++effect) {
                SCOPED_TRACE(std::to_string(effect) + " " + std::to_string(z.w) + "x" + std::to_string(z.h) +
                             " step " + std::to_string(step));
                // The screen is larger than the slide; its rest must stay untouched.
                Raster32 screen = Filled(z.w + 3, z.h + 3, 0xFF000000);
                const Raster32 slide = Filled(z.w, z.h, 0xFFFFFFFF);
                RasterSurface surface(screen);
                PlayTransition(engine, surface, slide, effect, 0, step);
                for (int32_t y = 0; y < z.h + 3; ++y) {
                    for (int32_t x = 0; x < z.w + 3; ++x) {
                        const uint32_t want = x < z.w && y < z.h ? 0xFFFFFFFFu : 0xFF000000u;
                        ASSERT_EQ(screen.Pixel(x, y), want) << x << "," << y;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace tessaviro
