// The engine's own promises: effect 0 and out-of-range numbers, stopping, the closing
// paint, the completion callback, odd slides and failures.

#include "base/Random.h"
#include "support/TransTestApp.h"
#include "trans/Effects.h"
#include "trans/Playback.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tessaviro {
namespace {

using transtest::EnsureApplication;
using transtest::Filled;
using transtest::Patterned;

bool SameImage(const Raster32& a, const Raster32& b) {
    return a.Image() == b.Image();
}

int32_t LastFrame(const std::vector<PaintRecord>& paints) {
    int32_t last = 0;
    for (const PaintRecord& p : paints) {
        last = std::max(last, p.Frame);
    }
    return last;
}

bool HasClosingPaint(const std::vector<PaintRecord>& paints) {
    return !paints.empty() && paints.back().Frame == 0;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        SkipFinalPaint = false;
        SetFixedRandomSeed(std::nullopt);
    }
    void TearDown() override {
        SkipFinalPaint = false; // nothing in the engine clears it
        SetFixedRandomSeed(std::nullopt);
        ASSERT_FALSE(TransitionRunning);
    }
};

TEST_F(EngineTest, EffectZeroCopiesAtOnceWithoutWorkerOrCallback) {
    Raster32 screen = Filled(40, 30, 0xFF101010);
    const Raster32 slide = Patterned(40, 30, 1);
    RasterSurface surface(screen);
    bool called = false;
    StartTransition(surface, slide, 0, 9, 8, [&] { called = true; });
    EXPECT_FALSE(TransitionRunning);
    EXPECT_TRUE(SameImage(screen, slide));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST_F(EngineTest, OutOfRangeEffectPlaysTheRandomlyChosenOne) {
    const Raster32 slide = Patterned(64, 48, 2);
    for (const int32_t effect : {117, -1, 100000}) {
        SCOPED_TRACE(effect);
        // The worker draws its effect right after StartTransition reseeds the generator.
        SetFixedRandomSeed(42 + static_cast<uint64_t>(std::abs(effect)));
        RandomizeFromClock();
        const int32_t chosen = RandomBelow(EffectCount) + 1;
        ASSERT_GE(chosen, 1);
        ASSERT_LE(chosen, EffectCount);

        Raster32 screenA = Filled(64, 48, 0xFF000000);
        RasterSurface surfaceA(screenA);
        const auto played = RecordTransition(surfaceA, slide, effect, 0, 8);
        Raster32 screenB = Filled(64, 48, 0xFF000000);
        RasterSurface surfaceB(screenB);
        const auto expected = RecordTransition(surfaceB, slide, chosen, 0, 8);

        ASSERT_EQ(played.size(), expected.size());
        for (size_t i = 0; i < played.size(); ++i) {
            EXPECT_EQ(played[i].Frame, expected[i].Frame);
            EXPECT_EQ(played[i].Src, expected[i].Src);
            EXPECT_EQ(played[i].Dst, expected[i].Dst);
        }
        EXPECT_TRUE(HasClosingPaint(played));
        EXPECT_TRUE(SameImage(screenA, slide));
    }
}

// Stops an effect while the worker waits after frame 2. The slide and unfold loops
// paint one more frame before they test the flag; the line drops test it right after
// stepping, so they paint none. The closing paint follows unless SkipFinalPaint is set.
struct StopCase {
    int32_t effect;
    bool skipFinalPaint;
    int32_t lastFrame;
};

class StopTest : public EngineTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, StopDuringWaitEndsTheEffect) {
    const StopCase c = GetParam();
    Raster32 screen = Filled(80, 20, 0xFF000000);
    const Raster32 slide = Patterned(80, 20, 3);
    RasterSurface surface(screen);
    std::vector<PaintRecord> paints;
    bool armed = false;
    PlayTransition(surface, slide, c.effect, /*frameTime=*/1000, /*stepSize=*/20, [&](const PaintRecord& p) {
        paints.push_back(p);
        if (p.Frame == 2 && !armed) {
            armed = true;
            // Fires while the worker sleeps out frame 2.
            QTimer::singleShot(50, [skip = c.skipFinalPaint] {
                SkipFinalPaint = skip;
                StopFlag = true;
            });
        }
    });
    EXPECT_EQ(LastFrame(paints), c.lastFrame);
    EXPECT_EQ(HasClosingPaint(paints), !c.skipFinalPaint);
    EXPECT_EQ(SameImage(screen, slide), !c.skipFinalPaint);
    if (c.effect == 5 && c.skipFinalPaint) {
        // The screen keeps frame 3: 12 columns of the slide's right edge at the left.
        EXPECT_EQ(screen.Pixel(0, 0), slide.Pixel(68, 0));
        EXPECT_EQ(screen.Pixel(11, 5), slide.Pixel(79, 5));
        EXPECT_EQ(screen.Pixel(12, 5), 0xFF000000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, StopTest,
                         ::testing::Values(StopCase{5, false, 3}, StopCase{5, true, 3},
                                           StopCase{23, false, 3}, StopCase{65, false, 2},
                                           StopCase{65, true, 2}));

TEST_F(EngineTest, SlideSmallerThanSurfaceTouchesOnlyItsRectangle) {
    const uint32_t outside = 0xFF123456;
    Raster32 screen = Filled(100, 80, outside);
    const Raster32 slide = Patterned(60, 40, 4);
    RasterSurface surface(screen);
    for (const int32_t effect : {1, 10, 14, 36, 47, 65, 68}) {
        SCOPED_TRACE(effect);
        screen.Fill(outside);
        const auto paints = RecordTransition(surface, slide, effect, 0, 8);
        for (const PaintRecord& p : paints) {
            EXPECT_EQ(p.Dst.Intersected({0, 0, 60, 40}), p.Dst);
        }
        for (int32_t y = 0; y < 80; ++y) {
            for (int32_t x = 0; x < 100; ++x) {
                const uint32_t want = x < 60 && y < 40 ? slide.Pixel(x, y) : outside;
                ASSERT_EQ(screen.Pixel(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST_F(EngineTest, FramesComposedInTheScreensPixelsStayInsideTheSlide) {
    // Fades and zooms write straight into the screen's raster: on a screen larger than
    // an odd-sized slide, every frame leaves the rest of the screen as it was.
    const uint32_t outside = 0xFF123456;
    Raster32 screen = Filled(100, 80, outside);
    const Raster32 slide = Patterned(61, 41, 4);
    RasterSurface surface(screen);
    for (const int32_t effect : {103, 112, 113, 114, 115, 116}) {
        SCOPED_TRACE(effect);
        screen.Fill(outside);
        PlayTransition(surface, slide, effect, 0, 7, [&](const PaintRecord&) {
            for (int32_t y = 0; y < 80; ++y) {
                for (int32_t x = 0; x < 100; ++x) {
                    if (x >= 61 || y >= 41) {
                        ASSERT_EQ(screen.Pixel(x, y), outside) << x << "," << y;
                    }
                }
            }
        });
    }
}

TEST_F(EngineTest, CallerMayFreeAndReuseItsSlideRightAfterStarting) {
    Raster32 screen = Filled(50, 40, 0xFF000000);
    RasterSurface surface(screen);
    const Raster32 expected = Patterned(50, 40, 5);
    auto slide = std::make_unique<Raster32>(Patterned(50, 40, 5));
    QEventLoop loop;
    StartTransition(surface, *slide, 23, 0, 16, [&] { loop.quit(); });
    slide->Fill(0xFFFF00FF); // a caller reusing its raster at once
    slide.reset();
    loop.exec();
    EXPECT_TRUE(SameImage(screen, expected));
}

TEST_F(EngineTest, OnFinishedRunsOnMainThreadAfterTheFlagFell) {
    Raster32 screen(30, 30);
    const Raster32 slide = Patterned(30, 30, 6);
    RasterSurface surface(screen);
    QEventLoop loop;
    bool onMainThread = false;
    bool runningWhenCalled = true;
    int calls = 0;
    StartTransition(surface, slide, 7, 0, 4, [&] {
        ++calls;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        runningWhenCalled = TransitionRunning;
        loop.quit();
    });
    EXPECT_TRUE(TransitionRunning);
    loop.exec();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMainThread);
    EXPECT_FALSE(runningWhenCalled);
}

// A surface whose n-th copy fails, as a paint on a lost window surface might.
class FailingSurface final : public DrawSurface {
public:
    FailingSurface(Raster32& raster, int failAt) : inner_(raster), failAt_(failAt) {}
    int32_t Width() const override { return inner_.Width(); }
    int32_t Height() const override { return inner_.Height(); }
    void CopyFrom(const Raster32& source, const Rect& src, const Rect& dst) override {
        if (++copies_ == failAt_) {
            throw std::runtime_error("surface lost");
        }
        inner_.CopyFrom(source, src, dst);
    }
    void ReadInto(const Rect& rect, Raster32& target) const override { inner_.ReadInto(rect, target); }
    int copies() const { return copies_; }

private:
    RasterSurface inner_;
    int failAt_;
    int copies_ = 0;
};

TEST_F(EngineTest, FailingPaintEndsTheEffectQuietlyWithoutClosingPaint) {
    Raster32 screen = Filled(40, 40, 0xFF000000);
    const Raster32 slide = Patterned(40, 40, 7);
    FailingSurface surface(screen, 3);
    std::vector<PaintRecord> paints;
    PlayTransition(surface, slide, 5, 0, 10, [&](const PaintRecord& p) { paints.push_back(p); });
    EXPECT_EQ(surface.copies(), 3);
    EXPECT_EQ(paints.size(), 3u);
    EXPECT_FALSE(HasClosingPaint(paints));
    EXPECT_FALSE(SameImage(screen, slide));
}

TEST_F(EngineTest, SlideThatCannotBeCopiedStillEndsTheTransition) {
    Raster32 screen = Filled(10, 10, 0xFF000000);
    const Raster32 empty;
    RasterSurface surface(screen);
    QEventLoop loop;
    int calls = 0;
    StartTransition(surface, empty, 5, 0, 4, [&] {
        ++calls;
        loop.quit();
    });
    EXPECT_FALSE(TransitionRunning);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(calls, 1);
}

TEST_F(EngineTest, AbandonReleasesAWorkerWaitingForAPaint) {
    Raster32 screen = Filled(40, 40, 0xFF000000);
    const Raster32 before = Filled(40, 40, 0xFF000000);
    const Raster32 slide = Patterned(40, 40, 8);
    RasterSurface surface(screen);
    bool called = false;
    StartTransition(surface, slide, 5, 0, 10, [&] { called = true; });
    // Serve no events: the worker posts its first paint and blocks on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    AbandonTransitions();
    EXPECT_FALSE(TransitionRunning);
    QCoreApplication::processEvents(); // the stale paint must do nothing now
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_TRUE(SameImage(screen, before));
}

TEST_F(EngineTest, QuittingTheApplicationEndsARunningTransition) {
    Raster32 screen = Filled(40, 40, 0xFF000000);
    const Raster32 slide = Patterned(40, 40, 10);
    RasterSurface surface(screen);
    bool called = false;
    // 50 frames of ten seconds: unless the quit releases the worker, this hangs.
    StartTransition(surface, slide, 5, 10000, 50, [&] { called = true; });
    QTimer::singleShot(50, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_FALSE(TransitionRunning);
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// An observer (or a surface) that ends everything from inside a paint, as a window
// closing during a repaint might.
class AbandoningObserver final : public PaintObserver {
public:
    explicit AbandoningObserver(QEventLoop& loop) : loop_(loop) {}
    void OnPaint(int32_t frame, PaintSource, const Rect&, const Rect&) override {
        ++paints;
        if (frame == 2) {
            AbandonTransitions();
            loop_.quit();
        }
    }
    int paints = 0;

private:
    QEventLoop& loop_;
};

TEST_F(EngineTest, AbandonFromInsideAPaintTakesEffectAfterIt) {
    Raster32 screen = Filled(40, 40, 0xFF000000);
    const Raster32 slide = Patterned(40, 40, 11);
    RasterSurface surface(screen);
    QEventLoop loop;
    AbandoningObserver observer(loop);
    SetPaintObserver(&observer);
    bool called = false;
    StartTransition(surface, slide, 5, 0, 10, [&] { called = true; });
    loop.exec();
    SetPaintObserver(nullptr);
    EXPECT_FALSE(TransitionRunning);
    EXPECT_EQ(observer.paints, 2); // the paint in hand completes; nothing follows
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST_F(EngineTest, ZeroStepSizeDoesNotCrash) {
    Raster32 screen(20, 20);
    const Raster32 slide = Patterned(20, 20, 9);
    RasterSurface surface(screen);
    for (const int32_t effect : {1, 14, 41, 63, 65}) {
        PlayTransition(surface, slide, effect, 0, 0);
        EXPECT_TRUE(SameImage(screen, slide)) << effect;
    }
}

TEST(EffectNames, TableHasEveryEffectInOrder) {
    EXPECT_EQ(EffectName(1), "Slide From Up Left");
    EXPECT_EQ(EffectName(20), "Sliding Columns From Up & Bottom");
    EXPECT_EQ(EffectName(64), "Download From Up");
    EXPECT_EQ(EffectName(65), "Line Drop From Right");
    EXPECT_EQ(EffectName(90), "Quarter Clock To Up Left");
    EXPECT_EQ(EffectName(116), "Fade To Black");
    EXPECT_EQ(EffectName(0), "");
    EXPECT_EQ(EffectName(117), "");
    for (int32_t n = 1; n <= EffectCount; ++n) {
        EXPECT_FALSE(EffectName(n).empty()) << n;
    }
}

TEST(EffectDispatch, SubIndicesFollowTheFamilyRanges) {
    struct Case {
        int32_t effect;
        int32_t subIndex;
    };
    for (const Case c :
         {Case{1, 1}, Case{22, 22}, Case{23, 1}, Case{64, 42}, Case{65, 1}, Case{68, 4}, Case{69, 0},
          Case{70, 0}, Case{71, 1}, Case{76, 6}, Case{77, 1}, Case{95, 19}, Case{96, 1}, Case{100, 5},
          Case{101, 1}, Case{103, 1}, Case{114, 12}, Case{116, 2}}) {
        EXPECT_EQ(FamilyFor(c.effect).SubIndex, c.subIndex) << c.effect;
    }
    for (int32_t effect = 1; effect <= EffectCount; ++effect) {
        EXPECT_NE(FamilyFor(effect).Routine, nullptr) << effect;
    }
    EXPECT_EQ(FamilyFor(0).Routine, nullptr);
    EXPECT_EQ(FamilyFor(117).Routine, nullptr);
}

} // namespace
} // namespace tessaviro

namespace tessaviro {
namespace {

// A transition on a manual clock: its frames wait no real time, and a fixed seed on
// its own random source makes a random effect repeat paint for paint.
TEST_F(EngineTest, AManualClockAndAFixedSeedMakeATransitionRepeatWithoutWaiting) {
    auto play = [](ManualClock& clock, RandomSource& random) {
        Raster32 screen = Filled(64, 48, 0xFF000000);
        const Raster32 slide = Patterned(64, 48, 3);
        RasterSurface surface(screen);
        std::vector<PaintRecord> paints;
        struct Recorder final : PaintObserver {
            std::vector<PaintRecord>* out;
            void OnPaint(int32_t frame, PaintSource source, const Rect& src, const Rect& dst) override {
                out->push_back({frame, source, src, dst});
            }
        } recorder;
        recorder.out = &paints;
        SetPaintObserver(&recorder);
        QEventLoop loop;
        // Random rectangles (98) at 10 s a frame: on the system clock this would run for hours.
        StartTransition(surface, slide, 98, 10000, 16, [&] { loop.quit(); }, {&clock, &random});
        loop.exec();
        SetPaintObserver(nullptr);
        return paints;
    };
    ManualClock clockA, clockB(777);
    RandomSource randomA, randomB;
    randomA.FixSeed(5);
    randomB.FixSeed(5);
    const auto first = play(clockA, randomA);
    const auto second = play(clockB, randomB);
    ASSERT_GT(first.size(), 4u);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].Dst, second[i].Dst) << "paint " << i;
    }
    EXPECT_GE(clockA.TickCount(), 10000u * static_cast<uint32_t>(LastFrame(first)))
        << "every frame lasted its frame time on the manual clock";
}

} // namespace
} // namespace tessaviro
