// Effects 1-22 through the engine's trace: frame counts, first and last rectangles,
// "Door Open"'s extra frame and the staggered pieces.

#include "support/TransTestApp.h"
#include "trans/Playback.h"

#include <gtest/gtest.h>

namespace tessaviro {
namespace {

using transtest::FrameCount;
using transtest::FramePaints;
using transtest::PlayedFrames;
using transtest::TraceEffect;

struct Paint {
    PaintSource source;
    Rect src;
    Rect dst;
};

constexpr PaintSource New = PaintSource::New;
constexpr PaintSource Old = PaintSource::Old;

void ExpectFrame(const std::vector<PaintRecord>& trace, int32_t frame, const std::vector<Paint>& want) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const std::vector<PaintRecord> got = FramePaints(trace, frame);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].Source, want[i].source) << i;
        EXPECT_EQ(got[i].Src, want[i].src) << i;
        EXPECT_EQ(got[i].Dst, want[i].dst) << i;
    }
}

TEST(SlideFamily, SlideFromLeftMovesTheSlideInInStepSizeFrames) {
    const auto trace = TraceEffect(5, 800, 600, 200);
    ExpectFrame(trace, 1, {{New, {796, 0, 800, 600}, {0, 0, 4, 600}}});
    ExpectFrame(trace, 2, {{New, {792, 0, 800, 600}, {0, 0, 8, 600}}});
    ExpectFrame(trace, 200, {{New, {0, 0, 800, 600}, {0, 0, 800, 600}}});
    EXPECT_EQ(FrameCount(trace), 200);
    ExpectFrame(trace, 0, {{New, {0, 0, 800, 600}, {0, 0, 800, 600}}});
    EXPECT_EQ(trace.back().Frame, 0); // the closing paint comes last
}

TEST(SlideFamily, DoorCloseFirstFrame) {
    const auto trace = TraceEffect(9, 800, 600, 200);
    ExpectFrame(trace, 1,
                {{New, {398, 0, 400, 600}, {0, 0, 2, 600}}, {New, {400, 0, 402, 600}, {798, 0, 800, 600}}});
}

TEST(SlideFamily, DoorOpenMovesTheOldPictureAndTakesOneExtraFrame) {
    const auto trace = TraceEffect(10, 800, 600, 200);
    ExpectFrame(trace, 1,
                {{Old, {0, 0, 400, 600}, {0, 0, 400, 600}},
                 {Old, {400, 0, 800, 600}, {400, 0, 800, 600}},
                 {New, {399, 0, 401, 600}, {399, 0, 401, 600}},
                 {New, {399, 0, 401, 600}, {399, 0, 401, 600}}});
    ExpectFrame(trace, 2,
                {{Old, {2, 0, 400, 600}, {0, 0, 398, 600}},
                 {Old, {400, 0, 798, 600}, {402, 0, 800, 600}},
                 {New, {401, 0, 403, 600}, {401, 0, 403, 600}},
                 {New, {397, 0, 399, 600}, {397, 0, 399, 600}}});
    EXPECT_EQ(FrameCount(trace), 201);
    // Frame 201 repaints the finished pieces unchanged, then the last strip at the edge.
    const auto last = FramePaints(trace, 201);
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(last[0].Src, FramePaints(trace, 200)[0].Src);
    EXPECT_EQ(last[2].Src, FramePaints(trace, 200)[2].Src);
    EXPECT_EQ(last[3].Src, (Rect{0, 0, 1, 600}));
}

TEST(SlideFamily, FallingColumnsStaggerTheirStart) {
    const auto trace = TraceEffect(14, 800, 600, 200);
    ExpectFrame(trace, 1, {{New, {0, 597, 80, 600}, {0, 0, 80, 3}}});
    EXPECT_EQ(FrameCount(trace), 650); // S + 9 x (S div 4)
    // Column k shows its first rows in frame 50k + 1 (column 3 starts 1050 rows out).
    for (int32_t k = 1; k < 10; ++k) {
        SCOPED_TRACE(k);
        const Rect column{80 * k, 0, 80 * (k + 1), 600};
        int32_t first = 0;
        for (const PaintRecord& p : trace) {
            if (p.Frame > 0 && p.Dst.Left == column.Left) {
                first = p.Frame;
                break;
            }
        }
        EXPECT_EQ(first, 50 * k + 1);
    }
}

// Frame counts: S for most, S + 1 for "Door Open", S + 9 x (S div 4) for the staggered
// 14, 16, 19 and 20. Sizes that do not divide evenly included.
TEST(SlideFamily, FrameCounts) {
    struct Size {
        int32_t w, h, s;
    };
    // The count depends on the step size alone; small slides keep the test quick.
    for (const Size z : {Size{80, 60, 200}, Size{137, 77, 340}, Size{333, 177, 12}}) {
        for (int32_t effect = 1; effect <= 22; ++effect) {
            SCOPED_TRACE(std::to_string(effect) + " at " + std::to_string(z.w) + "x" + std::to_string(z.h));
            int32_t want = z.s;
            if (effect == 10) {
                want = z.s + 1;
            } else if (effect == 14 || effect == 16 || effect == 19 || effect == 20) {
                want = z.s + 9 * (z.s / 4);
            }
            EXPECT_EQ(PlayedFrames(effect, z.w, z.h, z.s), want);
        }
    }
}

// Every piece except those of "Door Open" ends exactly in place: the last frame copies
// each rectangle one to one onto itself, and together they cover the whole slide. (The
// blinds start Ceil(W/10) out but travel W/10, so they end in place only when 10
// divides W; halves of an odd size overshoot by half a pixel; staggered pieces start
// at a rounded 0.75 x W x k and land exactly only when that is whole. The closing
// paint settles all of these.)
TEST(SlideFamily, LastFrameShowsEveryPieceInPlace) {
    const int32_t w = 340; // W / S and H / S are not whole
    const int32_t h = 180;
    for (int32_t effect = 1; effect <= 22; ++effect) {
        if (effect == 10 || effect == 21 || effect == 22) {
            continue;
        }
        SCOPED_TRACE(effect);
        const auto trace = TraceEffect(effect, w, h, 24);
        const auto last = FramePaints(trace, FrameCount(trace));
        ASSERT_FALSE(last.empty());
        int64_t area = 0;
        for (const PaintRecord& p : last) {
            EXPECT_EQ(p.Src, p.Dst);
            area += int64_t{p.Dst.Width()} * p.Dst.Height();
        }
        EXPECT_GE(area, int64_t{w} * h);
    }
}

TEST(SlideFamily, BlindsEndInPlaceWhenTenDividesTheWidth) {
    for (const int32_t effect : {21, 22}) {
        const auto trace = TraceEffect(effect, 330, 100, 12);
        const auto last = FramePaints(trace, FrameCount(trace));
        ASSERT_EQ(last.size(), 10u) << effect;
        for (const PaintRecord& p : last) {
            EXPECT_EQ(p.Src, p.Dst) << effect;
        }
    }
}

TEST(SlideFamily, StepSizeOnePlacesEveryPieceInTheFirstFrame) {
    for (const int32_t effect : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 17, 18, 21, 22}) {
        SCOPED_TRACE(effect);
        const auto trace = TraceEffect(effect, 320, 240, 1);
        EXPECT_EQ(FrameCount(trace), 1);
        for (const PaintRecord& p : FramePaints(trace, 1)) {
            EXPECT_EQ(p.Src, p.Dst);
        }
    }
}

TEST(SlideFamily, SlidingColumnsFromUpAndBottomOverlapByOneRow) {
    // 800 x 600: column 9 - k of the lower set begins at Round((k + 1) x 60) - 1.
    const auto trace = TraceEffect(20, 800, 600, 200);
    const auto last = FramePaints(trace, FrameCount(trace));
    ASSERT_EQ(last.size(), 20u);
    EXPECT_EQ(last[0].Dst, (Rect{0, 0, 80, 600}));      // upper piece of column 0: the whole height
    EXPECT_EQ(last[10].Dst, (Rect{720, 59, 800, 600})); // lower piece of column 9, k = 0
    EXPECT_EQ(last[9].Dst, (Rect{720, 0, 800, 60}));    // upper piece of column 9 ends at 600 - 540
}

} // namespace
} // namespace tessaviro
