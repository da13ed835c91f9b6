// PlaceDisplayPanel: where a movie's or clip's panel goes on a 1024 x 768 screen, one
// pixel larger than the medium, fitted when it does not fit, at random in mode 3.

#include "slideshow/PanelPlacement.h"

#include <functional>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

constexpr int32_t Ws = 1024;
constexpr int32_t Hs = 768;

// A panel of width x height at (left, top).
Rect Panel(int32_t left, int32_t top, int32_t width, int32_t height) {
    return {left, top, left + width, top + height};
}

TEST(PlaceDisplayPanel, EveryModeAndTheMediaThatDoNotFit) {
    struct Case {
        const char* name;
        int32_t mode;
        int32_t w, h; // the medium's natural size
        // The panel, drawing from a source seeded as the one placing it.
        std::function<Rect(RandomSource&)> expected;
    };
    const Case cases[] = {
        {"fit: FitRect (1024, 768, 551, 401) = (0, 11, 1024, 756)", 0, 550, 400,
         [](RandomSource&) { return Panel(0, 11, 1025, 746); }},
        {"fit, 4:3: FitRect (1024, 768, 321, 241) = (0, 0, 1023, 768)", 0, 320, 240,
         [](RandomSource&) { return Panel(0, 0, 1024, 769); }},
        {"stretch covers the screen exactly", 1, 550, 400, [](RandomSource&) { return Panel(0, 0, Ws, Hs); }},
        {"centred", 2, 550, 400, [](RandomSource&) { return Panel(237, 184, 551, 401); }},
        {"centred, as large as the screen", 2, 1024, 768,
         [](RandomSource&) { return Panel(0, 0, 1025, 769); }},
        {"centred but too large: fitted, (0, 128, 1024, 640)", 2, 2000, 1000,
         [](RandomSource&) { return Panel(0, 128, 1025, 513); }},
        {"random: top drawn first, then left", 3, 320, 240,
         [](RandomSource& r) {
             const int32_t top = r.Below(Hs - 241);
             const int32_t left = r.Below(Ws - 321);
             return Panel(left, top, 321, 241);
         }},
        {"random, as wide as the screen: at the left edge", 3, 1024, 300,
         [](RandomSource& r) {
             const int32_t top = r.Below(Hs - 301);
             return Panel(0, top, 1025, 301);
         }},
        {"random but too large: fitted, then left and top drawn", 3, 2000, 1000,
         [](RandomSource& r) {
             const int32_t left = r.Below(Ws - 1025); // below 1: the edge
             const int32_t top = r.Below(Hs - 513);
             return Panel(left, top, 1025, 513);
         }},
        {"any other mode is random", 7, 320, 240,
         [](RandomSource& r) {
             const int32_t top = r.Below(Hs - 241);
             const int32_t left = r.Below(Ws - 321);
             return Panel(left, top, 321, 241);
         }},
    };
    for (const Case& c : cases) {
        for (uint64_t seed : {1u, 2u, 3u}) {
            RandomSource random;
            random.Seed(seed);
            RandomSource same;
            same.Seed(seed);
            EXPECT_EQ(PlaceDisplayPanel(c.mode, {0, 0, c.w, c.h}, Ws, Hs, random), c.expected(same))
                << c.name << ", seed " << seed;
            // Nothing more was drawn than the rule says.
            EXPECT_EQ(random.Below(1000000), same.Below(1000000)) << c.name;
        }
    }
}

} // namespace
} // namespace tessaviro
