// Whether a movie still plays: its timeline and the player's reports, on a manual clock.

#include "flash/MovieEndWatch.h"

#include <gtest/gtest.h>

namespace tessaviro::testing {
namespace {

MovieTimeline StopsAfter(int32_t frames, double rate) {
    MovieTimeline t;
    t.FrameCount = 100;
    t.FrameRate = rate;
    t.FramesUntilStop = frames;
    return t;
}

MovieTimeline Loops() {
    MovieTimeline t;
    t.FrameCount = 100;
    t.FrameRate = 30;
    return t;
}

// Advances the clock in 100 ms steps, the player reporting Running each time, and
// returns the first time at which the watch says the movie no longer plays (or the
// end of the run).
int64_t FirstStop(MovieEndWatch& watch, ManualClock& clock, int64_t untilMs) {
    for (int64_t t = 0; t <= untilMs; t += 100) {
        watch.Report(PlayerPhase::Running, t);
        if (!watch.IsPlaying()) {
            return t;
        }
        clock.Advance(100);
    }
    return untilMs;
}

TEST(MovieEndWatch, AStoppedTimelineIsSeenWithinASecondAndALoopingOneNever) {
    struct Case {
        const char* name;
        std::optional<MovieTimeline> timeline;
        int64_t stopsAtMs; // when the watch first says "not playing"
    };
    const Case cases[] = {
        {"stop in frame 121 at 30 fps: 4 s", StopsAfter(121, 30), 4300},
        {"stop in frame 1", StopsAfter(1, 12), 300},
        {"looping", Loops(), 60000},
        {"tags that could not be read", std::nullopt, 60000},
    };
    for (const Case& c : cases) {
        ManualClock clock(0xFFFFF000u); // the tick count wraps during the run
        MovieEndWatch watch(clock);
        watch.Begin(c.timeline);
        EXPECT_TRUE(watch.IsPlaying()) << c.name << ": loading";
        const int64_t stop = FirstStop(watch, clock, 60000);
        EXPECT_EQ(stop, c.stopsAtMs) << c.name;
        if (c.timeline && c.timeline->StopMs()) {
            EXPECT_LT(stop - *c.timeline->StopMs(), 1000) << c.name;
        }
    }
}

TEST(MovieEndWatch, TheFirstFrameCountsFromWhenThePlayerShowedIt) {
    ManualClock clock;
    MovieEndWatch watch(clock);
    watch.Begin(StopsAfter(31, 10)); // stops 3 s after its first frame
    clock.Advance(5000);             // a slow load counts for nothing
    watch.Report(PlayerPhase::Loading);
    EXPECT_TRUE(watch.IsPlaying());
    watch.Report(PlayerPhase::Running, 1000); // the player showed it a second ago
    clock.Advance(2000 + MovieEndWatch::kMarginMs - 1);
    EXPECT_TRUE(watch.IsPlaying());
    clock.Advance(1);
    EXPECT_FALSE(watch.IsPlaying());
}

TEST(MovieEndWatch, AMovieThatNeverShowsAFrameEndsAfterTheLoadLimit) {
    ManualClock clock;
    MovieEndWatch watch(clock);
    watch.Begin(Loops());
    clock.Advance(60000); // the player itself still starting: no report yet
    EXPECT_TRUE(watch.IsPlaying());
    watch.Report(PlayerPhase::Loading);
    clock.Advance(MovieEndWatch::kLoadLimitMs - 1);
    watch.Report(PlayerPhase::Loading);
    EXPECT_TRUE(watch.IsPlaying());
    clock.Advance(1);
    EXPECT_FALSE(watch.IsPlaying());
}

TEST(MovieEndWatch, WhatThePlayerReportsEndsAnyMovie) {
    for (const PlayerPhase phase : {PlayerPhase::Halted, PlayerPhase::Failed}) {
        ManualClock clock;
        MovieEndWatch watch(clock);
        watch.Begin(Loops());
        watch.Report(PlayerPhase::Running, 0);
        EXPECT_TRUE(watch.IsPlaying());
        watch.Report(phase);
        EXPECT_FALSE(watch.IsPlaying());
        watch.Reset();
        EXPECT_FALSE(watch.IsPlaying());
        watch.Report(PlayerPhase::Running, 0); // a late report about the old movie
        EXPECT_FALSE(watch.IsPlaying());
        EXPECT_EQ(watch.Phase(), PlayerPhase::Idle);
    }
}

} // namespace
} // namespace tessaviro::testing
