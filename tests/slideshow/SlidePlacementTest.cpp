/*
 * Checks how a slide picture of pw by ph is placed on an SW by SH screen for each sizing mode, and
 * how a slide's own mode combines with the show's setting. The examples trace fitting, stretching,
 * centring and random placement with worked numbers. The random cases use a RandomSource, seeded
 * where a draw must be replayed.
 */
#include "slideshow/SlidePlacement.h"

#include "base/Random.h"

#include <gtest/gtest.h>

namespace tessaviro {
namespace {

// One placement example: the sizing mode, the screen size, the picture size and the rectangle
// PlacementRect should return for them.
struct PlacementCase {
    int32_t mode, SW, SH, pw, ph;
    Rect expected;
};

TEST(PlacementRect, Examples) {
    // Mode 0 keeps the aspect: 6000x4000 on 1920x1080 compares 1920/6000 = 0.32 with 1080/4000 =
    // 0.27, so the height fills, the width becomes 1620 and x = (1920 - 1620) / 2 = 150. Mode 1
    // fills the screen, and mode 2 centres at natural size, (1024 - 200) / 2 = 412.
    const PlacementCase cases[] = {
        {0, 1024, 768, 500, 500, {128, 0, 896, 768}},   // 2.048 > 1.536: the height fills
        {0, 1024, 768, 640, 480, {0, 0, 1024, 768}},    // equal quotients take the width branch
        {0, 1024, 768, 300, 199, {0, 45, 1024, 723}},   // nh = 679, placed 678 high
        {0, 1024, 768, 6000, 4000, {0, 43, 1024, 725}}, // nh = 682
        {0, 1920, 1080, 6000, 4000, {150, 0, 1770, 1080}},
        {1, 1024, 768, 300, 199, {0, 0, 1024, 768}},
        {2, 1024, 768, 1027, 768, {-1, 0, 1026, 768}}, // -3 div 2 = -1
        {2, 1024, 768, 200, 100, {412, 334, 612, 434}},
        {3, 1024, 768, 1024, 768, {0, 0, 1024, 768}}, // random.Below(0) twice
    };
    RandomSource random;
    for (const PlacementCase& c : cases) {
        EXPECT_EQ(PlacementRect(c.mode, c.SW, c.SH, c.pw, c.ph, random), c.expected)
            << "mode " << c.mode << " " << c.pw << "x" << c.ph;
    }
}

TEST(PlacementRect, RandomPositionKeepsSizeAndStaysOnScreen) {
    RandomSource random;
    random.Seed(7);
    for (int i = 0; i < 200; ++i) {
        const Rect small = PlacementRect(3, 1024, 768, 300, 200, random);
        EXPECT_EQ(small.Width(), 300);
        EXPECT_EQ(small.Height(), 200);
        EXPECT_GE(small.Left, 0);
        EXPECT_LE(small.Right, 1023); // x is drawn below SW - rw
        EXPECT_LE(small.Bottom, 767);
        // Larger than the screen: fitted first (FitRect rounds), then placed.
        const Rect large = PlacementRect(99, 1024, 768, 3000, 1000, random);
        // 3000x1000 is fitted to 1024 wide and 1000 * 1024 / 3000 = 341.33 high, which becomes
        // 341, so no room is left for x to be drawn in and Left is 0.
        EXPECT_EQ(large.Width(), 1024);
        EXPECT_EQ(large.Height(), 341);
        EXPECT_EQ(large.Left, 0);
    }
}

TEST(PlacementRect, RandomPositionDrawsXThenY) {
    RandomSource random;
    random.Seed(99);
    // Draws with the same seed in the order PlacementRect must use, x below 724 and then y below
    // 568, and reseeds so that the call replays exactly these draws.
    const int32_t x = random.Below(1024 - 300);
    const int32_t y = random.Below(768 - 200);
    random.Seed(99);
    EXPECT_EQ(PlacementRect(3, 1024, 768, 300, 200, random), (Rect{x, y, x + 300, y + 200}));
}

TEST(EffectiveSizingMode, ItemOverridesSettingAndOddModesAreRandom) {
    struct Case {
        int32_t item, setting, expected;
    };
    // An item of -1 defers to the setting, and any other item wins; every mode outside 0 to 2,
    // whether it comes from the item or the setting, becomes 3.
    const Case cases[] = {{-1, 0, 0}, {-1, 2, 2}, {1, 0, 1},   {2, 1, 2},
                          {3, 0, 3},  {7, 0, 3},  {-1, -5, 3}, {-2, 0, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(EffectiveSizingMode(c.item, c.setting), c.expected) << c.item << "," << c.setting;
    }
}

} // namespace
} // namespace tessaviro
