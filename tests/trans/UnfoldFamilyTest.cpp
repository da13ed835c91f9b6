// Effects 23-68 through the engine's trace: the unfolding strips, the line passes,
// the staggered columns and the line drops.

#include "support/TransTestApp.h"
#include "trans/Playback.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tessaviro {
namespace {

using transtest::FrameCount;
using transtest::FramePaints;
using transtest::PlayedFrames;
using transtest::TraceEffect;

// Keeps only the destination rectangles, in trace order, so that a whole frame can be compared
// with one list literal.
std::vector<Rect> Dsts(const std::vector<PaintRecord>& paints) {
    std::vector<Rect> rects;
    for (const PaintRecord& p : paints) {
        rects.push_back(p.Dst);
    }
    return rects;
}

// Used where a frame paints more pieces than the test cares about, so only membership is checked
// and not position.
bool Contains(const std::vector<Rect>& rects, const Rect& r) {
    return std::find(rects.begin(), rects.end(), r) != rects.end();
}

// Unfold pieces copy the new slide onto the same place.
void ExpectInPlace(const std::vector<PaintRecord>& trace) {
    // ASSERT ends only this helper at the first paint that is moved or drawn from anything other
    // than the new slide; the frame number in the message locates it.
    for (const PaintRecord& p : trace) {
        ASSERT_EQ(p.Src, p.Dst) << "frame " << p.Frame;
        ASSERT_EQ(p.Source, PaintSource::New);
    }
}

// Effect 23 paints one full-height strip per frame, 4 pixels wide because 800 / 200 = 4: frame 1
// covers x 0..4, frame 2 x 4..8 and frame 200 x 796..800.
TEST(UnfoldFamily, UnfoldFromLeftAndRight) {
    const auto left = TraceEffect(23, 800, 600, 200);
    ExpectInPlace(left);
    EXPECT_EQ(Dsts(FramePaints(left, 1)), (std::vector<Rect>{{0, 0, 4, 600}}));
    EXPECT_EQ(Dsts(FramePaints(left, 2)), (std::vector<Rect>{{4, 0, 8, 600}}));
    EXPECT_EQ(Dsts(FramePaints(left, 200)), (std::vector<Rect>{{796, 0, 800, 600}}));
    EXPECT_EQ(PlayedFrames(23, 800, 600, 200), 200);

    // Effect 24 runs the same strips from the right edge inward and plays one frame more; the
    // strip of frame 201 is empty, so TraceEffect drops it while PlayedFrames still counts it.
    const auto right = TraceEffect(24, 800, 600, 200);
    EXPECT_EQ(Dsts(FramePaints(right, 1)), (std::vector<Rect>{{796, 0, 800, 600}}));
    EXPECT_EQ(Dsts(FramePaints(right, 200)), (std::vector<Rect>{{0, 0, 4, 600}}));
    // Frame 201 paints the empty (0, 0, 0, 600), which the trace leaves out.
    EXPECT_TRUE(FramePaints(right, 201).empty());
    EXPECT_EQ(PlayedFrames(24, 800, 600, 200), 201);
}

TEST(UnfoldFamily, HorizontalLinesFromLeftPaintEvenBandsThenOdd) {
    // With bands 19 high there are 32 of them down 600 rows (the last starts at 589); the 16 even
    // bands at y 0, 38, 76 and so on fill over frames 1 to 200, then the odd ones from frame 201,
    // giving 400 frames.
    const auto trace = TraceEffect(47, 800, 600, 200); // bands 19 high
    ExpectInPlace(trace);
    const auto first = Dsts(FramePaints(trace, 1));
    ASSERT_EQ(first.size(), 16u); // the odd bands are still off the slide
    EXPECT_EQ(first[0], (Rect{0, 0, 4, 19}));
    EXPECT_EQ(first[1], (Rect{0, 38, 4, 57}));
    // Frame 201 opens the second pass, so odd bands appear there first; the check on frame 200
    // shows none had been painted before it.
    const auto odd = Dsts(FramePaints(trace, 201));
    EXPECT_TRUE(Contains(odd, {0, 19, 4, 38}));
    EXPECT_TRUE(Contains(odd, {0, 57, 4, 76}));
    EXPECT_FALSE(Contains(Dsts(FramePaints(trace, 200)), {0, 19, 4, 38}));
    EXPECT_EQ(PlayedFrames(47, 800, 600, 200), 400);
}

TEST(UnfoldFamily, DownloadFromLeftFillsInFourShiftedPasses) {
    // Each pass paints 4-pixel stripes 16 apart, and 50 frames of 16 pixels span the 800 width;
    // the pattern then shifts by 4, so frames 51, 101 and 151 start the passes that fill x 4, 8
    // and 12, and four passes make 200 frames.
    const auto trace = TraceEffect(63, 800, 600, 200); // m = 50, stripes 4 wide every 16
    ExpectInPlace(trace);
    EXPECT_EQ(Dsts(FramePaints(trace, 1)), (std::vector<Rect>{{0, 0, 4, 600}}));
    EXPECT_EQ(Dsts(FramePaints(trace, 2)), (std::vector<Rect>{{16, 0, 20, 600}}));
    EXPECT_TRUE(Contains(Dsts(FramePaints(trace, 51)), {4, 0, 8, 600}));
    EXPECT_TRUE(Contains(Dsts(FramePaints(trace, 101)), {8, 0, 12, 600}));
    EXPECT_TRUE(Contains(Dsts(FramePaints(trace, 151)), {12, 0, 16, 600}));
    EXPECT_EQ(PlayedFrames(63, 800, 600, 200), 200);
}

TEST(UnfoldFamily, VerticalLinesFromSidesInterleaveAndCoverEveryColumn) {
    const auto trace = TraceEffect(43, 800, 600, 200);
    // Each frame paints one 2-wide column from each side, stepping 4 pixels: the left piece sits
    // at 4 x (frame - 1) and the right one at 798 - 4 x (frame - 1), which reaches 2 at frame 200.
    EXPECT_EQ(Dsts(FramePaints(trace, 1)), (std::vector<Rect>{{0, 0, 2, 600}, {798, 0, 800, 600}}));
    EXPECT_EQ(Dsts(FramePaints(trace, 2)), (std::vector<Rect>{{4, 0, 6, 600}, {794, 0, 796, 600}}));
    EXPECT_EQ(Dsts(FramePaints(trace, 200)), (std::vector<Rect>{{796, 0, 798, 600}, {2, 0, 4, 600}}));
    // The left pieces cover the columns with x mod 4 equal to 0 or 1 and the right pieces those
    // equal to 2 or 3, so together they must touch all 800; frame 0 is skipped so that the closing
    // paint cannot hide a gap.
    std::vector<bool> covered(800, false);
    for (const PaintRecord& p : trace) {
        if (p.Frame > 0) {
            for (int32_t x = p.Dst.Left; x < p.Dst.Right; ++x) {
                covered[static_cast<size_t>(x)] = true;
            }
        }
    }
    EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0);
}

// "Unfolding Falling Columns" and "Unfolding Horizontal Columns": piece k starts
// k x (S div 2) frames after piece 0.
TEST(UnfoldFamily, StaggeredColumnsStartHalfAStepSizeApart) {
    struct Case {
        int32_t effect;
        bool columns; // pieces told apart by their left edge, else by their top edge
    };
    // Effect 36 splits the slide into ten 80-wide columns and effect 38 into ten 60-high rows;
    // piece k must first appear at frame 1 + k x 100 (half of S = 200), so the last piece ends at
    // 200 + 9 x 100 = 1100.
    for (const Case c : {Case{36, true}, Case{38, false}}) {
        SCOPED_TRACE(c.effect);
        const auto trace = TraceEffect(c.effect, 800, 600, 200);
        for (int32_t k = 0; k < 10; ++k) {
            const int32_t edge = c.columns ? k * 80 : k * 60;
            // If no paint of the piece is found, first stays 0, which can never match 1 + k x 100.
            int32_t first = 0;
            for (const PaintRecord& p : trace) {
                if (p.Frame > 0 && (c.columns ? p.Dst.Left : p.Dst.Top) == edge) {
                    first = p.Frame;
                    break;
                }
            }
            EXPECT_EQ(first, 1 + k * 100) << "piece " << k;
        }
        EXPECT_EQ(PlayedFrames(c.effect, 800, 600, 200), 200 + 9 * 100);
    }
}

TEST(UnfoldFamily, FrameCountsOfTheLongestPiece) {
    struct Case {
        int32_t effect;
        int32_t frames;
    };
    // 800 x 600 with S = 200: m = max(4, S div 3) = 66 for the sweeps, m = min(S, H) div 4 = 50
    // for the downloads.
    for (const Case c : {Case{23, 200}, Case{25, 200}, Case{24, 201}, Case{26, 201}, Case{36, 1100},
                         Case{38, 1100}, Case{47, 400}, Case{48, 401}, Case{49, 401}, Case{53, 401},
                         Case{54, 401}, Case{61, 661}, Case{62, 661}, Case{63, 200}, Case{64, 200}}) {
        // PlayedFrames also counts frames that paint nothing, so the effects with one extra empty
        // frame show 201 or 401 here.
        EXPECT_EQ(PlayedFrames(c.effect, 800, 600, 200), c.frames) << c.effect;
    }
}

TEST(LineDropFamily, StripsAndSmearsFromEachEdge) {
    struct Case {
        int32_t effect;
        // For each of the three frames the list holds three rectangles in the order of the
        // comment, so the four effects differ only in the edge they start from.
        std::vector<Rect> paints; // strip, smear destination, smear source per frame
    };
    const std::vector<Case> cases = {
        {65,
         {{0, 0, 200, 600},
          {200, 0, 800, 600},
          {200, 0, 201, 600},
          {200, 0, 400, 600},
          {400, 0, 800, 600},
          {400, 0, 401, 600},
          {400, 0, 600, 600},
          {600, 0, 800, 600},
          {600, 0, 601, 600}}},
        {66,
         {{600, 0, 800, 600},
          {0, 0, 600, 600},
          {600, 0, 601, 600},
          {400, 0, 600, 600},
          {0, 0, 400, 600},
          {400, 0, 401, 600},
          {200, 0, 400, 600},
          {0, 0, 200, 600},
          {200, 0, 201, 600}}},
        {67,
         {{0, 0, 800, 150},
          {0, 150, 800, 600},
          {0, 150, 800, 151},
          {0, 150, 800, 300},
          {0, 300, 800, 600},
          {0, 300, 800, 301},
          {0, 300, 800, 450},
          {0, 450, 800, 600},
          {0, 450, 800, 451}}},
        {68,
         {{0, 450, 800, 600},
          {0, 0, 800, 450},
          {0, 450, 800, 451},
          {0, 300, 800, 450},
          {0, 0, 800, 300},
          {0, 300, 800, 301},
          {0, 150, 800, 300},
          {0, 0, 800, 150},
          {0, 150, 800, 151}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        const auto trace = TraceEffect(c.effect, 800, 600, 4);
        // With S = 4 the slide falls into four parts: 200-wide columns for 65 and 66, 150-high
        // rows for 67 and 68, and three frames each paint a strip in place and then stretch the
        // strip's inner 1-pixel line over the rest.
        EXPECT_EQ(FrameCount(trace), 3);
        for (int32_t frame = 1; frame <= 3; ++frame) {
            const auto paints = FramePaints(trace, frame);
            ASSERT_EQ(paints.size(), 2u);
            // Frame f reads entries (f - 1) x 3 onward, so frame 2 uses entries 3, 4 and 5.
            const size_t at = static_cast<size_t>(frame - 1) * 3;
            EXPECT_EQ(paints[0].Src, c.paints[at]);
            EXPECT_EQ(paints[0].Dst, c.paints[at]);
            EXPECT_EQ(paints[1].Dst, c.paints[at + 1]);
            EXPECT_EQ(paints[1].Src, c.paints[at + 2]);
        }
    }
}

TEST(LineDropFamily, StepSizeOnePaintsOnlyTheClosingPaint) {
    for (int32_t effect = 65; effect <= 68; ++effect) {
        // With S = 1 every frame's rectangles are empty and are filtered out, leaving only the
        // closing paint.
        const auto trace = TraceEffect(effect, 800, 600, 1);
        ASSERT_EQ(trace.size(), 1u) << effect;
        EXPECT_EQ(trace[0].Frame, 0);
    }
}

TEST(LineDropFamily, UnevenWidthOverlapsAndRoundsHalvesToEven) {
    // W = 10, N = 4: strips 3 wide at 0, 2.5, 5.0; smeared columns at 2.5, 5.0, 7.5.
    const auto trace = TraceEffect(65, 10, 6, 4);
    ASSERT_EQ(FrameCount(trace), 3);
    // Starts are rounded half to even (2.5 to 2, 5.0 to 5) and so are ends: the second strip ends
    // at 2.5 + 3 = 5.5, rounded to 6, so it runs 2..6 and overlaps the first strip's 0..3.
    const Rect strips[] = {{0, 0, 3, 6}, {2, 0, 6, 6}, {5, 0, 8, 6}};
    // The smeared columns follow the same rounding: 2.5 to 2, 5.0 to 5 and 7.5 to 8.
    const int32_t smear[] = {2, 5, 8};
    for (int32_t frame = 1; frame <= 3; ++frame) {
        const auto paints = FramePaints(trace, frame);
        ASSERT_EQ(paints.size(), 2u);
        const size_t i = static_cast<size_t>(frame - 1);
        EXPECT_EQ(paints[0].Dst, strips[i]) << frame;
        EXPECT_EQ(paints[1].Src, (Rect{smear[i], 0, smear[i] + 1, 6})) << frame;
        EXPECT_EQ(paints[1].Dst, (Rect{smear[i], 0, 10, 6})) << frame;
    }
}

} // namespace
} // namespace tessaviro
