// Effects 69-116 through the engine (box, ellipse, diagonal, random, sweep, zoom and
// fade families) and their frame geometry.

#include "base/Random.h"
#include "draw/Region.h"
#include "draw/support/ScaledCopyReference.h"
#include "support/TransTestApp.h"
#include "trans/Playback.h"
#include "trans/RowHelper.h"
#include "trans/families/ShapeGeometry.h"
#include "trans/families/Zoom.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace tessaviro {
namespace {

constexpr uint32_t OldColor = 0xFF000000u; // black
constexpr uint32_t NewColor = 0xFFFFFFFFu; // white

// Called before each paint with the screen as the previous paints left it.
using ScreenHook = std::function<void(const PaintRecord&, const Raster32& screen)>;

struct Played {
    std::vector<PaintRecord> paints;
    int32_t frames = 0; // the highest frame number painted
};

Played Play(TransitionEngine& engine, int32_t effect, const Raster32& oldSlide, const Raster32& newSlide,
            int32_t step, const ScreenHook& hook = {}) {
    transtest::EnsureApplication();
    Raster32 screen = oldSlide;
    RasterSurface surface(screen);
    Played played;
    PlayTransition(engine, surface, newSlide, effect, 0, step, [&](const PaintRecord& p) {
        played.paints.push_back(p);
        played.frames = std::max(played.frames, p.Frame);
        if (hook) {
            hook(p, screen);
        }
    });
    return played;
}

Played Play(TransitionEngine& engine, int32_t effect, int32_t w, int32_t h, int32_t step,
            const ScreenHook& hook = {}) {
    return Play(engine, effect, transtest::Filled(w, h, OldColor), transtest::Filled(w, h, NewColor), step,
                hook);
}

// The same on an engine of its own.
Played Play(int32_t effect, const Raster32& oldSlide, const Raster32& newSlide, int32_t step,
            const ScreenHook& hook = {}) {
    TransitionEngine engine;
    return Play(engine, effect, oldSlide, newSlide, step, hook);
}

Played Play(int32_t effect, int32_t w, int32_t h, int32_t step, const ScreenHook& hook = {}) {
    TransitionEngine engine;
    return Play(engine, effect, w, h, step, hook);
}

std::vector<PaintRecord> Frame(const Played& played, int32_t frame) {
    std::vector<PaintRecord> paints;
    std::copy_if(played.paints.begin(), played.paints.end(), std::back_inserter(paints),
                 [frame](const PaintRecord& p) { return p.Frame == frame; });
    return paints;
}

int64_t CountColor(const Raster32& r, uint32_t color) {
    int64_t n = 0;
    for (int32_t y = 0; y < r.Height(); ++y) {
        for (int32_t x = 0; x < r.Width(); ++x) {
            n += r.Pixel(x, y) == color ? 1 : 0;
        }
    }
    return n;
}

bool SameRegion(const Region& a, const Region& b) {
    return a.Xored(b).IsEmpty();
}

Region UnionOf(const std::vector<Region>& parts) {
    return Region::UnionOf(parts);
}

// --- Box Out / Box In -------------------------------------------------------------

TEST(BoxFamily, BoxOutGrowsFromTheCentrePastTheEdges) {
    const Played run = Play(69, 800, 600, 64);
    EXPECT_EQ(run.frames, 34);
    const auto first = Frame(run, 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].Source, PaintSource::New);
    EXPECT_EQ(first[0].Dst, (Rect{388, 291, 412, 309}));
    EXPECT_EQ(first[0].Src, first[0].Dst);
    EXPECT_EQ(Frame(run, 34)[0].Dst, (Rect{-8, -6, 808, 606}));
}

TEST(BoxFamily, FrameCountIsCeilOfHalfWidthOverStep) {
    struct Case {
        int32_t w, h, step, frames;
    };
    const Case cases[] = {{800, 600, 64, 34}, {800, 600, 1024, 400}, {100, 30, 7, 4}, {101, 31, 4, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(Play(69, c.w, c.h, c.step).frames, c.frames) << c.w << " " << c.step;
        EXPECT_EQ(Play(70, c.w, c.h, c.step).frames, c.frames) << c.w << " " << c.step;
    }
}

TEST(BoxFamily, BoxInShrinksTheOldBoxOverTheNewSlide) {
    std::vector<Raster32> shown; // the screen after each frame
    const Played run = Play(70, 800, 600, 64, [&](const PaintRecord& p, const Raster32& screen) {
        if (p.Frame != 1) {
            shown.push_back(screen);
        }
    });
    ASSERT_EQ(run.frames, 34);
    ASSERT_EQ(shown.size(), 34u);
    for (const PaintRecord& p : run.paints) {
        EXPECT_EQ(p.Dst, (Rect{0, 0, 800, 600}));
    }
    EXPECT_EQ(CountColor(shown[0], OldColor), 800 * 600); // the old box (0, 0, 800, 600)
    // The last frame: the old box (396, 297, 404, 303) inside the new slide.
    const Raster32& last = shown.back();
    EXPECT_EQ(CountColor(last, OldColor), 8 * 6);
    EXPECT_EQ(last.Pixel(396, 297), OldColor);
    EXPECT_EQ(last.Pixel(403, 302), OldColor);
    EXPECT_EQ(last.Pixel(404, 300), NewColor);
    EXPECT_EQ(last.Pixel(400, 303), NewColor);
}

// --- Ellipses ----------------------------------------------------------------------

TEST(EllipseFamily, FrameCounts) {
    struct Case {
        int32_t effect, step, frames;
    };
    // Out and In end when i > N / 1.5, the edge sweeps when i > 1.5 N.
    const Case cases[] = {{71, 64, 44}, {72, 32, 23}, {73, 64, 98}, {74, 64, 98},
                          {75, 64, 98}, {76, 64, 98}, {71, 4, 4},   {73, 4, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(Play(c.effect, 128, 96, c.step).frames, c.frames) << c.effect << " N " << c.step;
    }
}

TEST(EllipseFamily, EllipseOutStartsUnchangedAndGrowsFromTheCentre) {
    EXPECT_TRUE(EllipseFrame(1, 640, 480, 64, 0).Reveal.IsEmpty());
    const Region second = EllipseFrame(1, 640, 480, 64, 1).Reveal;
    EXPECT_TRUE(SameRegion(second, Region::Ellipse({310, 232, 330, 248}))); // cw = 10, ch = 8
    // By the last frame the rounded rectangle covers the screen's corners.
    const ShapeFrame last = EllipseFrame(1, 640, 480, 64, 43);
    EXPECT_TRUE(last.Done);
    EXPECT_FALSE(EllipseFrame(1, 640, 480, 64, 42).Done);
    EXPECT_EQ(last.Reveal.Area(), 640 * 480);
}

TEST(EllipseFamily, EllipseInRevealsOutsideAShrinkingEllipse) {
    // N = 32: at i = 21 the ellipse is empty and the region is the whole screen; the last
    // frame (i = 22, j = -1) has a small ellipse again, on a screen already new.
    EXPECT_EQ(EllipseFrame(2, 640, 480, 32, 21).Reveal.Intersected(Region::FromRect({0, 0, 640, 480})).Area(),
              640 * 480);
    const ShapeFrame last = EllipseFrame(2, 640, 480, 32, 22);
    EXPECT_TRUE(last.Done);
    EXPECT_FALSE(last.Reveal.Contains(320, 240));
    EXPECT_TRUE(last.Reveal.Contains(0, 0));
    std::vector<Raster32> shown;
    Play(72, 640, 480, 32, [&](const PaintRecord&, const Raster32& screen) { shown.push_back(screen); });
    ASSERT_EQ(shown.size(), 24u);                          // 23 frames and the closing paint
    EXPECT_EQ(CountColor(shown[22], NewColor), 640 * 480); // after frame i = 21
    EXPECT_EQ(CountColor(shown[23], NewColor), 640 * 480); // the last frame leaves it so
    EXPECT_EQ(shown[1].Pixel(320, 240), OldColor);
    EXPECT_EQ(CountColor(shown[1], NewColor), 0); // the first ellipse still holds the whole screen
    EXPECT_GT(CountColor(shown[2], NewColor), 0);
}

TEST(EllipseFamily, EllipseFromLeftPassesTheEdgeThenSquaresItsCorners) {
    const int32_t w = 640; // a multiple of 64
    const int32_t h = 480;
    const Region screen = Region::FromRect({0, 0, w, h});
    // Up to i = 64 an ellipse anchored on the left edge; from i = 65 the closing phase.
    EXPECT_TRUE(SameRegion(EllipseFrame(3, w, h, 64, 64).Reveal,
                           Region::RoundRect({-640, 0, 640, 481}, w, h).Intersected(screen)));
    EXPECT_TRUE(SameRegion(EllipseFrame(3, w, h, 64, 65).Reveal,
                           Region::RoundRect({-640, 0, 640, 481}, 0, 0).Intersected(screen)) == false);
    EXPECT_LT(EllipseFrame(3, w, h, 64, 89).Reveal.Area(), int64_t{w} * h);
    EXPECT_EQ(EllipseFrame(3, w, h, 64, 90).Reveal.Area(), int64_t{w} * h);
    EXPECT_FALSE(EllipseFrame(3, w, h, 64, 96).Done);
    EXPECT_TRUE(EllipseFrame(3, w, h, 64, 97).Done);
}

TEST(EllipseFamily, EveryEdgeSweepEndsWithTheWholeScreenRevealed) {
    for (int32_t effect = 71; effect <= 76; ++effect) {
        int64_t newBeforeClose = -1;
        Play(effect, 97, 61, 12, [&](const PaintRecord& p, const Raster32& screen) {
            if (p.Frame == 0) {
                newBeforeClose = CountColor(screen, NewColor);
            }
        });
        EXPECT_EQ(newBeforeClose, 97 * 61) << effect;
    }
}

TEST(EllipseFamily, RevealAccumulatesAndNeverTouchesOutsidePixels) {
    // "Ellipse Out" on patterned slides: every pixel is the old or the new slide's own
    // pixel, and a pixel once new stays new.
    const Raster32 oldSlide = transtest::Patterned(90, 70, 1);
    const Raster32 newSlide = transtest::Patterned(90, 70, 77777);
    std::vector<bool> wasNew(90 * 70, false);
    Play(71, oldSlide, newSlide, 16, [&](const PaintRecord&, const Raster32& screen) {
        for (int32_t y = 0; y < 70; ++y) {
            for (int32_t x = 0; x < 90; ++x) {
                const uint32_t p = screen.Pixel(x, y);
                const bool isNew = p == newSlide.Pixel(x, y);
                ASSERT_TRUE(isNew || p == oldSlide.Pixel(x, y)) << x << "," << y;
                ASSERT_TRUE(isNew || !wasNew[y * 90 + x]) << x << "," << y;
                wasNew[y * 90 + x] = isNew;
            }
        }
    });
}

// --- Diagonals, propellers, clocks, diamonds ---------------------------------------

Region DiagonalRegion(int32_t sub, int32_t w, int32_t h, int32_t n, int32_t i) {
    return UnionOf(DiagonalFrame(sub, w, h, n, i));
}

TEST(DiagonalFamily, UnfoldFromUpLeftLegsGrowTwiceAsFast) {
    // 800 x 600, N = 4: legs (0, 0), (400, 300), (800, 600), (1200, 900), (1600, 1200).
    const int32_t legs[][2] = {{0, 0}, {400, 300}, {800, 600}, {1200, 900}, {1600, 1200}};
    for (int32_t i = 0; i <= 4; ++i) {
        const Region want = Region::Triangle({0, 0}, {0, legs[i][1]}, {legs[i][0], 0});
        EXPECT_TRUE(SameRegion(DiagonalRegion(1, 800, 600, 4, i), want)) << i;
    }
    // At i = 2 the upper-left half is new; at i = 4 the hypotenuse runs through (800, 600).
    std::vector<Raster32> shown;
    const Played run =
        Play(77, 800, 600, 4, [&](const PaintRecord&, const Raster32& s) { shown.push_back(s); });
    EXPECT_EQ(run.frames, 5);
    ASSERT_EQ(shown.size(), 6u);
    const Raster32& afterI2 = shown[3];
    EXPECT_EQ(afterI2.Pixel(0, 0), NewColor);
    EXPECT_EQ(afterI2.Pixel(790, 0), NewColor);
    EXPECT_EQ(afterI2.Pixel(0, 590), NewColor);
    EXPECT_EQ(afterI2.Pixel(410, 310), OldColor);
    EXPECT_NEAR(double(CountColor(afterI2, NewColor)), 800.0 * 600 / 2, 800);
    EXPECT_EQ(CountColor(shown[5], NewColor), 800 * 600);
}

TEST(DiagonalFamily, EveryEffectButTheChaosStarRevealsTheWholeSlide) {
    struct Size {
        int32_t w, h, step;
    };
    // Sizes with an even centre and steps divisible by 4: the clocks' quarters then end
    // exactly on the corners, and no diagonal edge runs through a corner pixel's centre.
    // (Elsewhere the engine's closing paint fills the last pixels.)
    const Size sizes[] = {{64, 48, 8}, {100, 60, 12}, {52, 84, 16}};
    for (const Size& s : sizes) {
        for (int32_t effect = 77; effect <= 95; ++effect) {
            if (effect == 85) {
                continue;
            }
            int64_t newBeforeClose = -1;
            const Played run =
                Play(effect, s.w, s.h, s.step, [&](const PaintRecord& p, const Raster32& screen) {
                    if (p.Frame == 0) {
                        newBeforeClose = CountColor(screen, NewColor);
                    }
                });
            EXPECT_EQ(newBeforeClose, s.w * s.h) << "effect " << effect << " at " << s.w << "x" << s.h;
            const int32_t frames = effect == 87 ? (s.step + 1) / 2 + 2 : s.step + 1;
            EXPECT_EQ(run.frames, frames) << "effect " << effect << " N " << s.step;
        }
    }
}

TEST(DiagonalFamily, PropellerAtTheLastFrameIsTheFourCentreTriangles) {
    for (int32_t sub : {5, 6}) {
        const Region r = DiagonalRegion(sub, 800, 600, 32, 32);
        EXPECT_EQ(r.Area(), 800 * 600) << sub;
        EXPECT_EQ(r.Bounds(), (Rect{0, 0, 800, 600})) << sub;
    }
}

TEST(DiagonalFamily, ClockChangesQuarterAtAQuarterOfTheSteps) {
    const int32_t w = 800;
    const int32_t h = 600;
    const Point c{400, 300};
    struct Case {
        int32_t i;
        Point a, tip;
    };
    const Case cases[] = {
        {16, {0, 0}, {800, 0}},   // end of the first quarter: the top edge
        {17, {w, 0}, {800, 38}},  // second quarter, ceil(4 * 1 * 600 / 64) = 38
        {32, {w, 0}, {800, 600}}, //
        {33, {w, h}, {750, 600}}, // third quarter
        {48, {w, h}, {0, 600}},   //
        {49, {0, h}, {0, 562}},   // fourth quarter
        {64, {0, h}, {0, 0}},     // back at the top-left corner
    };
    for (const Case& k : cases) {
        EXPECT_TRUE(SameRegion(DiagonalRegion(7, w, h, 64, k.i), Region::Triangle(k.a, c, k.tip))) << k.i;
    }
    // The counter-clockwise hand starts down the left edge.
    EXPECT_TRUE(SameRegion(DiagonalRegion(8, w, h, 64, 16), Region::Triangle({0, 0}, c, {0, 600})));
}

TEST(DiagonalFamily, QuarterClockPhasesWithSevenSteps) {
    // 800 x 600, N = 7: s = 200 i; phase 1 for i <= 4, the corner frame at i = 5, phase 3 after.
    const int32_t w = 800;
    const int32_t h = 600;
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_TRUE(
            SameRegion(DiagonalRegion(12, w, h, 7, i), Region::Triangle({0, 0}, {0, h}, {200 * i, 0})))
            << i;
    }
    EXPECT_TRUE(SameRegion(DiagonalRegion(12, w, h, 7, 5), Region::Triangle({0, 0}, {0, h}, {w, 0})));
    EXPECT_TRUE(SameRegion(DiagonalRegion(12, w, h, 7, 6), Region::Triangle({w, 0}, {0, h}, {800, 400})));
    EXPECT_TRUE(SameRegion(DiagonalRegion(12, w, h, 7, 7), Region::Triangle({w, 0}, {0, h}, {800, 600})));
    // 89 and 90 both end pointing at the top-left corner, pivoting at different corners.
    EXPECT_TRUE(SameRegion(DiagonalRegion(13, w, h, 7, 7), Region::Triangle({w, 0}, {0, h}, {0, 0})));
    EXPECT_TRUE(SameRegion(DiagonalRegion(14, w, h, 7, 7), Region::Triangle({0, h}, {w, 0}, {0, 0})));
    EXPECT_TRUE(DiagonalRegion(13, w, h, 7, 1).Contains(w - 1, h - 1)); // pivot bottom-left, from the right
    EXPECT_TRUE(DiagonalRegion(14, w, h, 7, 1).Contains(w - 1, h - 1)); // pivot top-right, from below
    EXPECT_FALSE(DiagonalRegion(13, w, h, 7, 1).Contains(w - 1, 0));
    EXPECT_FALSE(DiagonalRegion(14, w, h, 7, 1).Contains(0, h - 1));
}

TEST(DiagonalFamily, TrianglesEndsEarlyWithOneJumpFrame) {
    const int32_t n = 64; // M = 32
    int32_t i = 32;
    EXPECT_EQ(DiagonalFrame(11, 840, 600, n, i).size(), 49u);
    EXPECT_EQ(i, 32);
    i = 33;
    DiagonalFrame(11, 840, 600, n, i);
    EXPECT_EQ(i, 65);
    // At i = M the legs are a third of the screen and the grid is covered.
    int32_t m = 32;
    const Region atM = UnionOf(DiagonalFrame(11, 840, 600, n, m));
    EXPECT_EQ(atM.Intersected(Region::FromRect({0, 0, 840, 600})).Area(), 840 * 600);
    EXPECT_EQ(Play(87, 84, 60, 64).frames, 34);
    int32_t zero = 0;
    EXPECT_TRUE(DiagonalFrame(11, 840, 600, n, zero).empty());
}

TEST(DiagonalFamily, ChaosStarCornersFollowTheFrameCounterInRadians) {
    // i = 1, N = 4 on 800 x 600: corners (400 + round(cos 1 * 150), 400 + round(sin 1 * 200))
    // and (400 + round(cos(1 + pi/2) * 150), 400 + round(sin(1 + pi/2) * 200)).
    const Region want = Region::Triangle({400, 300}, {481, 568}, {274, 508});
    EXPECT_TRUE(SameRegion(DiagonalRegion(9, 800, 600, 4, 1), want));
    EXPECT_EQ(Play(85, 80, 60, 16).frames, 17);
}

// After every frame the new pixels on screen are exactly the union of all regions
// revealed so far (the families copy only what the previous frame did not).
TEST(RegionFamilies, ScreenIsTheUnionOfAllRevealedRegions) {
    const int32_t w = 90;
    const int32_t h = 64;
    const int32_t n = 12;
    for (int32_t effect : {71, 72, 73, 74, 75, 76, 77, 81, 83, 85, 87, 88, 92, 93}) {
        Region revealed;
        int32_t i = 0;
        Play(effect, w, h, n, [&](const PaintRecord& p, const Raster32& screen) {
            if (p.Frame == 0) {
                return;
            }
            // The screen before frame p.Frame shows frames up to i - 1.
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    ASSERT_EQ(screen.Pixel(x, y) == NewColor, revealed.Contains(x, y))
                        << "effect " << effect << " before frame " << p.Frame << " at " << x << "," << y;
                }
            }
            if (effect <= 76) {
                revealed = revealed.United(EllipseFrame(effect - 70, w, h, n, i).Reveal);
            } else {
                revealed = revealed.United(UnionOf(DiagonalFrame(effect - 76, w, h, n, i)));
            }
            ++i;
        });
    }
}

TEST(BoxFamily, BoxInShowsExactlyTheOldBoxInEveryFrame) {
    const int32_t w = 97;
    const int32_t h = 61;
    int32_t f = w / 2;
    const int32_t d = BoxStep(w, 9);
    Play(70, w, h, 9, [&](const PaintRecord& p, const Raster32& screen) {
        if (p.Frame < 2) {
            return;
        }
        const Rect box = BoxFrame(w, h, f).Intersected({0, 0, w, h});
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const bool inBox = x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom;
                ASSERT_EQ(screen.Pixel(x, y), inBox ? OldColor : NewColor)
                    << "frame " << p.Frame << " " << x << "," << y;
            }
        }
        f -= d;
    });
}

// --- Random shapes -------------------------------------------------------------------

TEST(RandomShapes, PlansFrameCounts) {
    struct Case {
        int32_t effect, w, h, step;
        int32_t grid, perFrame, frames;
    };
    const Case cases[] = {
        {96, 1024, 768, 64, 64, 1, 64},  // 64 bands of 12 rows, one per frame
        {97, 50, 40, 64, 50, 1, 50},     // N above W: one band per column
        {98, 1024, 768, 64, 64, 64, 67}, // 4225 cells, 64 a frame, the last takes one
        {99, 200, 100, 4, 4, 4, 7},      // 25 ellipses, 4 a frame
        {100, 200, 100, 5, 10, 1, 121},  // 121 ellipses, one a frame
        {100, 200, 100, 4, 10, 1, 64},   // ... but at most N^3 = 64 frames
        {98, 40, 3, 8, 1, 1, 4},         // under 4 rows: a grid of one, four cells
    };
    for (const Case& c : cases) {
        const RandomShapePlan plan = PlanRandomShapes(c.effect - 95, c.w, c.h, c.step);
        EXPECT_EQ(plan.GridSize, c.grid) << c.effect;
        EXPECT_EQ(plan.PiecesPerFrame, c.perFrame) << c.effect;
        EXPECT_EQ(Play(c.effect, c.w, c.h, c.step).frames, c.frames) << c.effect << " N " << c.step;
    }
}

TEST(RandomShapes, EveryBandIsRevealedExactlyOnceInASeededOrder) {
    auto bandOrder = [](uint64_t seed) {
        TransitionEngine engine;
        engine.Random().FixSeed(seed);
        // 40 rows, N = 20: bands of two rows. Record which band each frame added.
        std::vector<int32_t> order;
        Raster32 previous = transtest::Filled(30, 40, OldColor);
        Play(engine, 96, 30, 40, 20, [&](const PaintRecord& p, const Raster32& screen) {
            if (p.Frame != 1) {
                std::vector<int32_t> added;
                for (int32_t y = 0; y < 40; ++y) {
                    if (screen.Pixel(5, y) != previous.Pixel(5, y)) {
                        added.push_back(y);
                    }
                }
                EXPECT_EQ(added.size(), 2u);
                if (added.size() == 2) {
                    EXPECT_EQ(added[0] % 2, 0);
                    EXPECT_EQ(added[1], added[0] + 1);
                    order.push_back(added[0] / 2);
                }
                previous = screen;
            }
        });
        return order;
    };
    const std::vector<int32_t> first = bandOrder(42);
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(std::set<int32_t>(first.begin(), first.end()).size(), 20u);
    EXPECT_EQ(bandOrder(42), first);
    EXPECT_NE(bandOrder(43), first);
}

TEST(RandomShapes, ShuffleIsAPermutationRepeatableBySeed) {
    RandomShapePlan plan = PlanRandomShapes(3, 1024, 768, 64);
    std::vector<Point> pieces = RandomShapePieces(plan);
    ASSERT_EQ(pieces.size(), 65u * 65u);
    EXPECT_EQ(pieces[3 + 65 * 7], (Point{3, 7}));
    RandomSource random;
    random.Seed(7);
    ShufflePieces(pieces, random);
    std::vector<Point> again = RandomShapePieces(plan);
    random.Seed(7);
    ShufflePieces(again, random);
    EXPECT_EQ(pieces, again);
    std::set<std::pair<int32_t, int32_t>> seen;
    for (const Point& p : pieces) {
        seen.insert({p.X, p.Y});
    }
    EXPECT_EQ(seen.size(), pieces.size());
}

TEST(RandomShapes, PiecesTileTheSlide) {
    // Bands and cells cover the slide without overlap; cells of the last row and column lie outside.
    for (int32_t sub : {1, 2, 3}) {
        const RandomShapePlan plan = PlanRandomShapes(sub, 101, 77, 9);
        Region all;
        int64_t area = 0;
        for (const Point& p : RandomShapePieces(plan)) {
            const Region piece = RandomShapePiece(sub, 101, 77, plan.GridSize, p)
                                     .Intersected(Region::FromRect({0, 0, 101, 77}));
            area += piece.Area();
            all = all.United(piece);
        }
        EXPECT_EQ(all.Area(), 101 * 77) << sub;
        EXPECT_EQ(area, 101 * 77) << sub;
    }
    // An ellipse is centred on its grid point with semi-axes W/d and H/d.
    EXPECT_TRUE(SameRegion(RandomShapePiece(4, 100, 80, 10, {0, 0}), Region::Ellipse({-10, -8, 10, 8})));
}

TEST(RandomShapes, LargeStepSizeStillPlays) {
    // N^3 passes 32 bits from N = 1291 on; the bound is exact, so the effect plays.
    EXPECT_EQ(RandomShapeFrameLimit(1920), int64_t{1920} * 1920 * 1920);
    EXPECT_EQ(RandomShapeFrameLimit(1291), int64_t{2151685171});
    EXPECT_EQ(Play(96, 64, 60, 1920).frames, 60);
    EXPECT_EQ(Play(100, 64, 60, 1920).frames, 121);
}

// --- Inside-out sweeps -----------------------------------------------------------------

std::vector<Rect> Blocks(const Played& run) {
    std::vector<Rect> blocks;
    for (const PaintRecord& p : run.paints) {
        if (p.Frame != 0) {
            EXPECT_EQ(p.Source, PaintSource::New);
            EXPECT_EQ(p.Src, p.Dst);
            blocks.push_back(p.Dst);
        }
    }
    return blocks;
}

TEST(InsideOut, SpiralsAt1024x768) {
    const Played out = Play(101, 1024, 768, 64);
    EXPECT_EQ(out.frames, 150);
    const std::vector<Rect> a = Blocks(out);
    ASSERT_GE(a.size(), 3u);
    EXPECT_EQ(a[0], (Rect{384, 288, 512, 384}));
    EXPECT_EQ(a[1], (Rect{432, 288, 560, 384}));
    EXPECT_EQ(a[2], (Rect{480, 288, 608, 384}));
    EXPECT_EQ(a.back().Left, 0); // at the left edge
    EXPECT_LE(a.back().Top, 96); // near the top

    const Played in = Play(102, 1024, 768, 64);
    EXPECT_EQ(in.frames, 161);
    const std::vector<Rect> b = Blocks(in);
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(b[0], (Rect{0, 0, 128, 96}));
    EXPECT_EQ(b[1], (Rect{48, 0, 176, 96}));
    EXPECT_EQ(b[2], (Rect{96, 0, 224, 96}));
}

TEST(InsideOut, SnapsOntoTheBoundAt800x600) {
    const std::vector<Rect> a = Blocks(Play(101, 800, 600, 32));
    ASSERT_GE(a.size(), 3u);
    EXPECT_EQ(a[0], (Rect{300, 225, 400, 300}));
    EXPECT_EQ(a[1], (Rect{375, 225, 475, 300}));
    EXPECT_EQ(a[2], (Rect{400, 225, 500, 300}));
}

TEST(InsideOut, FrameLimitEndsAFastSweep) {
    EXPECT_EQ(Play(102, 1024, 768, 4).frames, 17);
    // Every block lies on the slide, also where a lap starts at -1 or ends past W or H.
    for (int32_t effect : {101, 102}) {
        for (const Rect& r : Blocks(Play(effect, 203, 101, 9))) {
            EXPECT_GE(r.Left, 0);
            EXPECT_GE(r.Top, 0);
            EXPECT_LE(r.Right, 203);
            EXPECT_LE(r.Bottom, 101);
            EXPECT_LE(r.Left, r.Right);
            EXPECT_LE(r.Top, r.Bottom);
        }
    }
}

// --- Zooms -------------------------------------------------------------------------------

TEST(Zoom, ZoomInRectanglesAt800x600) {
    const Played run = Play(103, 800, 600, 4);
    const Rect want[] = {{300, 225, 500, 375}, {200, 150, 600, 450}, {100, 75, 700, 525}, {0, 0, 800, 600}};
    ASSERT_EQ(run.frames, 4);
    for (int32_t f = 1; f <= 4; ++f) {
        const auto paints = Frame(run, f);
        ASSERT_EQ(paints.size(), 1u);
        EXPECT_EQ(paints[0].Source, PaintSource::Work);
        EXPECT_EQ(paints[0].Dst, want[f - 1]) << f;
        EXPECT_EQ(paints[0].Src, want[f - 1]) << f;
    }
}

TEST(Zoom, EveryEffectTakesExactlyStepSizeFramesWithOnePaintPerObject) {
    const int32_t objects[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 4};
    for (int32_t sub = 1; sub <= 12; ++sub) {
        for (int32_t n : {1, 5}) {
            const Played run = Play(102 + sub, 81, 61, n);
            EXPECT_EQ(run.frames, n) << sub;
            for (int32_t f = 1; f <= n; ++f) {
                EXPECT_EQ(Frame(run, f).size(), static_cast<size_t>(objects[sub - 1]))
                    << sub << " frame " << f;
            }
            // The last frame lays the pieces over the whole slide; the centred ones are
            // reached through N rounded additions, so they may miss by a pixel.
            Region covered;
            for (const PaintRecord& p : Frame(run, n)) {
                covered = covered.United(Region::FromRect(p.Dst));
            }
            const Rect b = covered.Bounds();
            const int32_t slack = sub == 1 || sub == 12 ? 1 : 0;
            EXPECT_LE(std::abs(b.Left), slack) << sub << " N " << n;
            EXPECT_LE(std::abs(b.Top), slack) << sub << " N " << n;
            EXPECT_LE(std::abs(b.Right - 81), slack) << sub << " N " << n;
            EXPECT_LE(std::abs(b.Bottom - 61), slack) << sub << " N " << n;
        }
    }
}

TEST(Zoom, FromUpLeftShrinksTheWholeSlideIntoTheFirstRectangle) {
    const Raster32 oldSlide = transtest::Filled(800, 600, OldColor);
    const Raster32 newSlide = transtest::Patterned(800, 600, 5);
    Raster32 afterFirst;
    const Played run = Play(104, oldSlide, newSlide, 8, [&](const PaintRecord& p, const Raster32& screen) {
        if (p.Frame == 2 && afterFirst.IsEmpty()) {
            afterFirst = screen;
        }
    });
    EXPECT_EQ(Frame(run, 1)[0].Dst, (Rect{0, 0, 100, 75}));
    EXPECT_EQ(afterFirst.Pixel(0, 0), newSlide.Pixel(0, 0));
    EXPECT_EQ(afterFirst.Pixel(99, 74), newSlide.Pixel(792, 592)); // nearest: every 8th pixel
    EXPECT_EQ(afterFirst.Pixel(100, 0), OldColor);
    EXPECT_EQ(afterFirst.Pixel(0, 75), OldColor);
    // Each rectangle contains the previous one.
    for (int32_t f = 2; f <= 8; ++f) {
        const Rect a = Frame(run, f - 1)[0].Dst;
        const Rect b = Frame(run, f)[0].Dst;
        EXPECT_EQ(a.Intersected(b), a) << f;
    }
}

// A screen that keeps no pixels of its own (a window, say): frames reach it by copy.
class CopyOnlySurface final : public DrawSurface {
public:
    explicit CopyOnlySurface(Raster32& screen) : screen_(screen) {}
    int32_t Width() const override { return screen_.Width(); }
    int32_t Height() const override { return screen_.Height(); }
    void CopyFrom(const Raster32& source, const Rect& srcRect, const Rect& dstRect) override {
        screen_.CopyFrom(source, srcRect, dstRect);
    }
    void ReadInto(const Rect& rect, Raster32& target) const override {
        target.CopyFrom(screen_, rect, {0, 0, rect.Width(), rect.Height()});
    }

private:
    Raster32& screen_;
};

TEST(Zoom, EveryFrameEqualsThePixelByPixelReference) {
    // Odd sizes and a slide wider than 16 pixels per block, so the vector path, its
    // tails and the pixel loop all take part; the screen after every paint is
    // compared with the same zooms drawn by the reference rule, on a screen whose
    // pixels the zoom draws into and on one it reaches through WorkImage.
    const Raster32 oldSlide = transtest::Patterned(203, 77, 1);
    const Raster32 newSlide = transtest::Patterned(203, 77, 2);
    for (bool canvas : {true, false}) {
        for (int32_t sub = 1; sub <= 12; ++sub) {
            transtest::EnsureApplication();
            std::vector<TZoom> zooms = MakeZooms(sub, 203, 77, 9);
            Raster32 work(203, 77);
            Raster32 expected = oldSlide.Copy();
            Raster32 screen = oldSlide.Copy();
            RasterSurface direct(screen);
            CopyOnlySurface copying(screen);
            size_t next = 0; // the zoom whose paint comes next
            int32_t paints = 0;
            TransitionEngine engine;
            PlayTransition(engine, canvas ? static_cast<DrawSurface&>(direct) : copying, newSlide, 102 + sub,
                           0, 9, [&](const PaintRecord& p) {
                               ASSERT_TRUE(screen.Image() == expected.Image())
                                   << "effect " << 102 + sub << " paint " << paints
                                   << (canvas ? "" : " by copy");
                               ++paints;
                               if (p.Frame == 0) {
                                   return; // the closing paint
                               }
                               TZoom& z = zooms[next];
                               z.Step();
                               testing_support::ReferenceScaledCopy(work, newSlide, z.Src, z.Dst);
                               ASSERT_EQ(p.Dst, z.Dst);
                               testing_support::ReferenceScaledCopy(expected, work, z.Dst, z.Dst);
                               next = (next + 1) % zooms.size();
                           });
            EXPECT_EQ(paints, 9 * static_cast<int32_t>(zooms.size()) + 1) << sub;
        }
    }
}

TEST(Zoom, StepRoundsHalvesToEvenAndStopsWhenExhausted) {
    TZoom z;
    z.Init(0, 0, 0, 0, 2, 2.5, -0.5, 3.5, 0.5, {0, 0, 10, 10});
    EXPECT_TRUE(z.Step());
    EXPECT_EQ(z.Dst, (Rect{2, 0, 4, 0})); // 2.5 -> 2, -0.5 -> 0, 3.5 -> 4, 0.5 -> 0
    EXPECT_FALSE(z.Step());
    EXPECT_EQ(z.Dst, (Rect{5, -1, 7, 1}));
    EXPECT_FALSE(z.Step());
    EXPECT_EQ(z.Dst, (Rect{5, -1, 7, 1}));
    EXPECT_EQ(z.Count, 0);
}

TEST(Zoom, DoorCloseHalvesSplitAnOddWidth) {
    const std::vector<TZoom> doors = MakeZooms(10, 801, 600, 8);
    ASSERT_EQ(doors.size(), 2u);
    EXPECT_EQ(doors[0].Src, (Rect{0, 0, 400, 600}));
    EXPECT_EQ(doors[1].Src, (Rect{400, 0, 801, 600}));
    const std::vector<TZoom> quattro = MakeZooms(12, 801, 601, 8);
    ASSERT_EQ(quattro.size(), 4u);
    EXPECT_EQ(quattro[1].X, 600.0); // W div 2 + W div 4
    EXPECT_EQ(quattro[3].Src, (Rect{400, 300, 801, 601}));
    EXPECT_TRUE(MakeZooms(13, 800, 600, 8).empty());
}

// --- Fades -------------------------------------------------------------------------------

// The grey level of pixel (0, 0) after each frame of a fade from black to white.
std::vector<int32_t> FadeLevels(int32_t effect, int32_t step, uint32_t oldColor, uint32_t newColor) {
    std::vector<int32_t> levels;
    Play(effect, transtest::Filled(4, 3, oldColor), transtest::Filled(4, 3, newColor), step,
         [&](const PaintRecord& p, const Raster32& screen) {
             if (p.Frame != 1) {
                 levels.push_back(static_cast<int32_t>(screen.Pixel(0, 0) & 0xFF));
             }
         });
    return levels;
}

TEST(Fade, FrameCountsFollowTheStep) {
    struct Case {
        int32_t step, frames;
    };
    const Case cases[] = {{4, 1}, {32, 11}, {64, 23}, {400, 254}, {765, 254}, {800, 254}};
    for (const Case& c : cases) {
        EXPECT_EQ(Play(115, 8, 6, c.step).frames, c.frames) << c.step;
        EXPECT_EQ(Play(116, 8, 6, c.step).frames, c.frames) << c.step;
    }
}

TEST(Fade, CrossfadeLevelsAreTheMasterAlpha) {
    const std::vector<int32_t> levels = FadeLevels(115, 64, 0xFF000000u, 0xFFFFFFFFu);
    ASSERT_EQ(levels.size(), 23u); // the screen after each of the 23 frames
    for (size_t k = 0; k < 23; ++k) {
        EXPECT_NEAR(levels[k], 11 * int32_t(k + 1), 1) << k;
    }
    // StepSize 4: one frame, three quarters new.
    EXPECT_NEAR(FadeLevels(115, 4, 0xFF000000u, 0xFFFFFFFFu)[0], 191, 1);
    // Pixels with alpha 0 still fade in fully.
    EXPECT_NEAR(FadeLevels(115, 4, 0xFF000000u, 0x00FFFFFFu)[0], 191, 1);
}

TEST(Fade, FadeToBlackDarkensThenBrightens) {
    // d = 11: V = 121 shows the old slide at 13/255, V = 132 the new one at 10/255.
    const std::vector<int32_t> levels = FadeLevels(116, 64, 0xFFFFFFFFu, 0xFFFFFFFFu);
    ASSERT_EQ(levels.size(), 23u);
    EXPECT_NEAR(levels[10], 13, 1);  // V = 121
    EXPECT_NEAR(levels[11], 10, 1);  // V = 132
    EXPECT_NEAR(levels[0], 233, 1);  // V = 11: 255 - 22
    EXPECT_NEAR(levels[22], 252, 1); // V = 253
    // d = 191: the only frame shows the new slide at 128/255.
    EXPECT_NEAR(FadeLevels(116, 4, 0xFF000000u, 0xFFFFFFFFu)[0], 128, 1);
    // A transparent old slide still fades out (its alpha is made opaque first).
    EXPECT_NEAR(FadeLevels(116, 64, 0x00FFFFFFu, 0xFFFFFFFFu)[0], 233, 1);
}

// The fades' frames as they have always been computed, one channel at a time:
// (255 b + (f - b) a + 128) * 257 >> 16, alpha 255.
uint32_t FormulaPixel(uint32_t back, uint32_t front, uint32_t alpha) {
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const auto b = static_cast<int32_t>((back >> shift) & 0xFF);
        const auto f = static_cast<int32_t>((front >> shift) & 0xFF);
        const auto x = static_cast<uint32_t>(255 * b + (f - b) * static_cast<int32_t>(alpha) + 128);
        out |= ((x * 257u) >> 16) << shift;
    }
    return out;
}

TEST(Fade, FramesAreTheFormulaBitForBitHoweverTheyAreComposed) {
    struct Case {
        const char* name;
        int32_t w, h;
        bool canvas; // composed straight into the screen's pixels
        bool split;  // rows shared with the helper thread
    };
    const Case cases[] = {
        {"into the screen", 37, 23, true, false},
        {"into the screen, rows split", 37, 23, true, true},
        {"through WorkImage, rows split", 37, 23, false, true},
        {"long rows with tails, split", 1001, 3, true, true},
        {"one row", 13, 1, true, true},
    };
    for (const Case& c : cases) {
        TransitionEngine engine;
        if (c.split) {
            engine.SetRowSplitMinPixels(0);
        }
        // Pixels with every alpha: the fades make both slides opaque before blending.
        Raster32 oldSlide = transtest::Patterned(c.w, c.h, 3);
        Raster32 newSlide = transtest::Patterned(c.w, c.h, 4);
        for (int32_t y = 0; y < c.h; ++y) {
            for (int32_t x = 0; x < c.w; ++x) {
                oldSlide.SetPixel(x, y,
                                  (oldSlide.Pixel(x, y) & 0xFFFFFFu) | static_cast<uint32_t>(x * 37) << 24);
                newSlide.SetPixel(x, y,
                                  (newSlide.Pixel(x, y) & 0xFFFFFFu) | static_cast<uint32_t>(y * 91) << 24);
            }
        }
        for (int32_t effect : {115, 116}) {
            transtest::EnsureApplication();
            Raster32 screen = oldSlide.Copy();
            RasterSurface direct(screen);
            CopyOnlySurface copying(screen);
            DrawSurface& surface = c.canvas ? static_cast<DrawSurface&>(direct) : copying;
            int32_t frames = 0;
            // StepSize 64: d = 11, 23 frames, the fade to black crossing its dark point.
            PlayTransition(engine, surface, newSlide, effect, 0, 64, [&](const PaintRecord& p) {
                if (frames > 0) {
                    const uint32_t v = 11u * static_cast<uint32_t>(frames);
                    for (int32_t y = 0; y < c.h; ++y) {
                        for (int32_t x = 0; x < c.w; ++x) {
                            const uint32_t want =
                                effect == 115 ? FormulaPixel(oldSlide.Pixel(x, y), newSlide.Pixel(x, y), v)
                                : v < 127
                                    ? FormulaPixel(0, oldSlide.Pixel(x, y), 255 - 2 * v)
                                    : FormulaPixel(0, newSlide.Pixel(x, y), std::min(255u, 2 * v - 254));
                            ASSERT_EQ(screen.Pixel(x, y), want)
                                << c.name << ", effect " << effect << ", frame " << frames << " at " << x
                                << "," << y;
                        }
                    }
                }
                frames = p.Frame;
            });
            EXPECT_EQ(frames, 0) << "the closing paint comes last";
        }
    }
}

// Tiny slides and extreme steps: every effect ends, touches nothing outside the slide
// and leaves the whole new slide after the closing paint.
TEST(Effects69To116, TinySlidesAndExtremeStepsPlayToTheEnd) {
    struct Case {
        int32_t w, h, step;
    };
    const Case cases[] = {{1, 1, 1}, {3, 2, 4}, {2, 9, 1}, {9, 2, 64}, {17, 5, 3}};
    TransitionEngine engine;
    for (const Case& c : cases) {
        for (int32_t effect = 69; effect <= 116; ++effect) {
            transtest::EnsureApplication();
            Raster32 screen = transtest::Filled(c.w, c.h, OldColor);
            RasterSurface surface(screen);
            PlayTransition(engine, surface, transtest::Filled(c.w, c.h, NewColor), effect, 0, c.step);
            EXPECT_EQ(CountColor(screen, NewColor), c.w * c.h)
                << "effect " << effect << " on " << c.w << "x" << c.h << " step " << c.step;
        }
    }
}

} // namespace
} // namespace tessaviro
