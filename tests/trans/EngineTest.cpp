// The engine's own promises: effect 0 and out-of-range numbers, stopping, the closing
// paint, the completion callback, odd slides and failures; two engines side by side, and
// an engine that goes while its transition runs.

#include "base/Clock.h"
#include "base/Random.h"
#include "draw/support/RasterHash.h"
#include "support/TransTestApp.h"
#include "trans/Effects.h"
#include "trans/Playback.h"
#include "trans/TransitionEngine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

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
    void SetUp() override { EnsureApplication(); }
    void TearDown() override { ASSERT_FALSE(engine_.Running()); }

    TransitionEngine engine_;
};

TEST_F(EngineTest, EffectZeroCopiesAtOnceWithoutWorkerOrCallback) {
    Raster32 screen = Filled(40, 30, 0xFF101010);
    const Raster32 slide = Patterned(40, 30, 1);
    RasterSurface surface(screen);
    bool called = false;
    engine_.Start(surface, slide, 0, 9, 8, [&] { called = true; });
    EXPECT_FALSE(engine_.Running());
    EXPECT_TRUE(SameImage(screen, slide));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST_F(EngineTest, OutOfRangeEffectPlaysTheRandomlyChosenOne) {
    const Raster32 slide = Patterned(64, 48, 2);
    for (const int32_t effect : {117, -1, 100000}) {
        SCOPED_TRACE(effect);
        // The worker draws its effect right after Start reseeds the engine's source.
        const uint64_t seed = 42 + static_cast<uint64_t>(std::abs(effect));
        engine_.Random().FixSeed(seed);
        RandomSource expected;
        expected.FixSeed(seed);
        expected.SeedFromClock(SystemClock());
        const int32_t chosen = expected.Below(EffectCount) + 1;
        ASSERT_GE(chosen, 1);
        ASSERT_LE(chosen, EffectCount);

        Raster32 screenA = Filled(64, 48, 0xFF000000);
        RasterSurface surfaceA(screenA);
        const auto played = RecordTransition(engine_, surfaceA, slide, effect, 0, 8);
        Raster32 screenB = Filled(64, 48, 0xFF000000);
        RasterSurface surfaceB(screenB);
        const auto direct = RecordTransition(engine_, surfaceB, slide, chosen, 0, 8);

        ASSERT_EQ(played.size(), direct.size());
        for (size_t i = 0; i < played.size(); ++i) {
            EXPECT_EQ(played[i].Frame, direct[i].Frame);
            EXPECT_EQ(played[i].Src, direct[i].Src);
            EXPECT_EQ(played[i].Dst, direct[i].Dst);
        }
        EXPECT_TRUE(HasClosingPaint(played));
        EXPECT_TRUE(SameImage(screenA, slide));
    }
}

// Stops an effect while the worker waits after frame 2. The slide and unfold loops
// paint one more frame before they test the flag; the line drops test it right after
// stepping, so they paint none. The closing paint follows unless the stop leaves the
// frame on screen (StopLeavingFrame).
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
    PlayTransition(engine_, surface, slide, c.effect, /*frameTime=*/1000, /*stepSize=*/20,
                   [&](const PaintRecord& p) {
                       paints.push_back(p);
                       if (p.Frame == 2 && !armed) {
                           armed = true;
                           // Fires while the worker sleeps out frame 2.
                           QTimer::singleShot(50, [this, skip = c.skipFinalPaint] {
                               if (skip) {
                                   engine_.StopLeavingFrame();
                               } else {
                                   engine_.Stop();
                               }
                           });
                       }
                   });
    EXPECT_TRUE(engine_.StopRequested()) << "the stop is remembered after the end";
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
        const auto paints = RecordTransition(engine_, surface, slide, effect, 0, 8);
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
        PlayTransition(engine_, surface, slide, effect, 0, 7, [&](const PaintRecord&) {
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
    engine_.Start(surface, *slide, 23, 0, 16, [&] { loop.quit(); });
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
    engine_.Start(surface, slide, 7, 0, 4, [&] {
        ++calls;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        runningWhenCalled = engine_.Running();
        loop.quit();
    });
    EXPECT_TRUE(engine_.Running());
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
    PlayTransition(engine_, surface, slide, 5, 0, 10, [&](const PaintRecord& p) { paints.push_back(p); });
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
    engine_.Start(surface, empty, 5, 0, 4, [&] {
        ++calls;
        loop.quit();
    });
    EXPECT_FALSE(engine_.Running());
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
    engine_.Start(surface, slide, 5, 0, 10, [&] { called = true; });
    // Serve no events: the worker posts its first paint and blocks on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    engine_.Abandon();
    EXPECT_FALSE(engine_.Running());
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
    engine_.Start(surface, slide, 5, 10000, 50, [&] { called = true; });
    QTimer::singleShot(50, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_FALSE(engine_.Running());
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

// An observer (or a surface) that ends everything from inside a paint, as a window
// closing during a repaint might.
class AbandoningObserver final : public PaintObserver {
public:
    AbandoningObserver(TransitionEngine& engine, QEventLoop& loop) : engine_(engine), loop_(loop) {}
    void OnPaint(int32_t frame, PaintSource, const Rect&, const Rect&) override {
        ++paints;
        if (frame == 2) {
            engine_.Abandon();
            loop_.quit();
        }
    }
    int paints = 0;

private:
    TransitionEngine& engine_;
    QEventLoop& loop_;
};

TEST_F(EngineTest, AbandonFromInsideAPaintTakesEffectAfterIt) {
    Raster32 screen = Filled(40, 40, 0xFF000000);
    const Raster32 slide = Patterned(40, 40, 11);
    RasterSurface surface(screen);
    QEventLoop loop;
    AbandoningObserver observer(engine_, loop);
    engine_.SetPaintObserver(&observer);
    bool called = false;
    engine_.Start(surface, slide, 5, 0, 10, [&] { called = true; });
    loop.exec();
    engine_.SetPaintObserver(nullptr);
    EXPECT_FALSE(engine_.Running());
    EXPECT_EQ(observer.paints, 2); // the paint in hand completes; nothing follows
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST_F(EngineTest, ZeroStepSizeDoesNotCrash) {
    Raster32 screen(20, 20);
    const Raster32 slide = Patterned(20, 20, 9);
    RasterSurface surface(screen);
    for (const int32_t effect : {1, 14, 41, 63, 65}) {
        PlayTransition(engine_, surface, slide, effect, 0, 0);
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

bool SamePaints(const std::vector<PaintRecord>& a, const std::vector<PaintRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PaintRecord& x, const PaintRecord& y) {
        return x.Frame == y.Frame && x.Source == y.Source && x.Src == y.Src && x.Dst == y.Dst;
    });
}

// Records an engine's paints, the screen as each paint finds it (when given one) and
// the end the engine reports; onPaint may act on each paint.
class Recorder final : public PaintObserver {
public:
    explicit Recorder(const Raster32* screen = nullptr) : screen_(screen) {}
    void OnPaint(int32_t frame, PaintSource source, const Rect& src, const Rect& dst) override {
        paints.push_back({frame, source, src, dst});
        if (screen_ != nullptr) {
            screens.push_back(testing_support::RasterHash(*screen_));
        }
        if (onPaint) {
            onPaint(paints.back());
        }
    }
    void OnTransitionEnd(int32_t frames) override { ended = frames; }

    std::vector<PaintRecord> paints;
    std::vector<uint64_t> screens;
    std::function<void(const PaintRecord&)> onPaint;
    int32_t ended = -1;

private:
    const Raster32* screen_;
};

struct PlayedRun {
    std::vector<PaintRecord> paints;
    std::vector<uint64_t> screens;
};

// Random rectangles (98): the engine's source shuffles the rectangles, and every frame
// paints the whole slide. At 10 s a frame this would run for hours on the system
// clock; on a manual one it costs no time.
PlayedRun RandomRectanglesAlone(const Raster32& slide, uint64_t seed, uint32_t clockStart = 0) {
    ManualClock clock(clockStart);
    TransitionEngine engine(clock);
    engine.Random().FixSeed(seed);
    Raster32 screen = Filled(slide.Width(), slide.Height(), 0xFF000000);
    RasterSurface surface(screen);
    Recorder seen(&screen);
    engine.SetPaintObserver(&seen);
    QEventLoop loop;
    engine.Start(surface, slide, 98, 10000, 16, [&] { loop.quit(); });
    loop.exec();
    engine.SetPaintObserver(nullptr);
    return {seen.paints, seen.screens};
}

// A fixed seed on the engine's source replays a random effect paint for paint, whatever
// the clock; the frames wait their frame time on the manual clock, not in real time.
TEST_F(EngineTest, AManualClockAndAFixedSeedMakeATransitionRepeatWithoutWaiting) {
    const Raster32 slide = Patterned(64, 48, 3);
    const PlayedRun first = RandomRectanglesAlone(slide, 5);
    ASSERT_GT(first.paints.size(), 4u);
    const PlayedRun again = RandomRectanglesAlone(slide, 5, 777);
    EXPECT_TRUE(SamePaints(again.paints, first.paints));
    EXPECT_EQ(again.screens, first.screens);
    EXPECT_NE(RandomRectanglesAlone(slide, 6).screens, first.screens) << "the seed chooses the rectangles";

    ManualClock clock;
    TransitionEngine engine(clock);
    engine.Random().FixSeed(5);
    Raster32 screen = Filled(64, 48, 0xFF000000);
    RasterSurface surface(screen);
    const int32_t frames = PlayTransition(engine, surface, slide, 98, 10000, 16);
    EXPECT_GE(clock.TickCount(), 10000u * static_cast<uint32_t>(frames))
        << "every frame lasted its frame time on the manual clock";
    EXPECT_TRUE(SameImage(screen, slide));
}

// Two engines in one process, as a maker's live preview beside its dialog's effect
// preview: both run at once, and neither's stop, observer or random source reaches
// the other. A shared source would give each run the other's draws too.
TEST_F(EngineTest, TwoEnginesRunSideBySideWithoutTouchingEachOther) {
    const Raster32 slideA = Patterned(64, 48, 20);
    const Raster32 slideB = Patterned(48, 64, 21);
    const PlayedRun aloneA = RandomRectanglesAlone(slideA, 5);
    const PlayedRun aloneB = RandomRectanglesAlone(slideB, 6);
    ASSERT_GT(LastFrame(aloneA.paints), 4);

    ManualClock clockA;
    ManualClock clockB;
    TransitionEngine a(clockA);
    TransitionEngine b(clockB);
    a.Random().FixSeed(5);
    b.Random().FixSeed(6);
    Raster32 screenA = Filled(64, 48, 0xFF000000);
    Raster32 screenB = Filled(48, 64, 0xFF000000);
    RasterSurface surfaceA(screenA);
    RasterSurface surfaceB(screenB);
    Recorder seenA(&screenA);
    Recorder seenB(&screenB);
    seenA.onPaint = [&a](const PaintRecord& p) {
        if (p.Frame == 2) {
            a.Stop();
        }
    };
    a.SetPaintObserver(&seenA);
    b.SetPaintObserver(&seenB);
    QEventLoop loop;
    int ended = 0;
    const auto done = [&] {
        if (++ended == 2) {
            loop.quit();
        }
    };
    a.Start(surfaceA, slideA, 98, 10000, 16, done);
    b.Start(surfaceB, slideB, 98, 10000, 16, done);
    EXPECT_TRUE(a.Running());
    EXPECT_TRUE(b.Running());
    QTimer::singleShot(20000, &loop, &QEventLoop::quit); // fails rather than hangs
    loop.exec();
    a.SetPaintObserver(nullptr);
    b.SetPaintObserver(nullptr);
    ASSERT_EQ(ended, 2);

    EXPECT_FALSE(b.StopRequested()) << "a's stop reached b";
    EXPECT_TRUE(SamePaints(seenB.paints, aloneB.paints)) << "b played its whole run, and only b's paints";
    EXPECT_EQ(seenB.screens, aloneB.screens) << "b's draws are b's alone";
    EXPECT_EQ(seenB.ended, LastFrame(aloneB.paints));
    EXPECT_TRUE(SameImage(screenB, slideB));

    // a ended after frame 2: until then its run alone, then its closing paint.
    EXPECT_TRUE(a.StopRequested());
    EXPECT_EQ(seenA.ended, 2);
    ASSERT_TRUE(HasClosingPaint(seenA.paints));
    const auto played = static_cast<std::ptrdiff_t>(seenA.paints.size()) - 1;
    ASSERT_LT(played, static_cast<std::ptrdiff_t>(aloneA.paints.size()));
    EXPECT_TRUE(SamePaints({seenA.paints.begin(), seenA.paints.begin() + played},
                           {aloneA.paints.begin(), aloneA.paints.begin() + played}));
    EXPECT_EQ(std::vector<uint64_t>(seenA.screens.begin(), seenA.screens.begin() + played),
              std::vector<uint64_t>(aloneA.screens.begin(), aloneA.screens.begin() + played));
    EXPECT_TRUE(SameImage(screenA, slideA));
}

// An engine that goes while its transition runs (its window or dialog closing) ends
// the run: the worker is released and joined, nothing posted for the run does
// anything later, and nothing waits. The sanitizer build checks that nothing of the
// engine is touched after it went.
TEST_F(EngineTest, AnEngineDestroyedWhileItsTransitionRunsEndsItCleanly) {
    enum class When {
        RightAfterStart,
        WhileTheWorkerWaits,
        InsideAPaint,
        BeforeItsEndIsDelivered,
        WhenItEnds
    };
    struct Case {
        const char* name;
        When when;
    };
    const Case cases[] = {
        {"right after the start", When::RightAfterStart},
        {"while the worker waits out a frame", When::WhileTheWorkerWaits},
        {"from inside one of its paints", When::InsideAPaint},
        {"after the worker ended, before its end is delivered", When::BeforeItsEndIsDelivered},
        {"from its completion callback", When::WhenItEnds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Raster32 screen = Filled(80, 20, 0xFF000000);
        const Raster32 slide = Patterned(80, 20, 12);
        RasterSurface surface(screen);
        auto engine = std::make_unique<TransitionEngine>();
        Recorder seen;
        QEventLoop loop;
        switch (c.when) {
        case When::RightAfterStart:
            break;
        case When::WhileTheWorkerWaits:
            seen.onPaint = [&](const PaintRecord& p) {
                if (p.Frame == 2) {
                    QTimer::singleShot(50, [&] {
                        engine.reset();
                        loop.quit();
                    });
                }
            };
            break;
        case When::InsideAPaint:
            seen.onPaint = [&](const PaintRecord& p) {
                if (p.Frame == 2) {
                    engine.reset();
                    loop.quit();
                }
            };
            break;
        case When::WhenItEnds:
            break;
        case When::BeforeItsEndIsDelivered:
            // Quit with the closing paint: events posted meanwhile wait for the next loop.
            seen.onPaint = [&](const PaintRecord& p) {
                if (p.Frame == 0) {
                    loop.quit();
                }
            };
            break;
        }
        engine->SetPaintObserver(&seen);
        bool called = false;
        // Frames of a second, on the system clock: a worker left waiting keeps the test
        // from ending.
        const bool quick = c.when == When::BeforeItsEndIsDelivered || c.when == When::WhenItEnds;
        engine->Start(surface, slide, 5, quick ? 0 : 1000, 20, [&] {
            called = true;
            if (c.when == When::WhenItEnds) {
                engine.reset();
                loop.quit();
            }
        });
        if (c.when == When::RightAfterStart) {
            engine.reset();
        } else {
            loop.exec();
        }
        if (c.when == When::BeforeItsEndIsDelivered) {
            ASSERT_TRUE(engine);
            while (engine->Running()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // its end is posted
            engine.reset();
        }
        EXPECT_FALSE(engine);
        const size_t paints = seen.paints.size();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        if (c.when == When::WhenItEnds) {
            EXPECT_TRUE(called);
            EXPECT_TRUE(SameImage(screen, slide));
            continue;
        }
        EXPECT_FALSE(called);
        EXPECT_EQ(seen.ended, -1) << "no end is reported for an engine that went";
        EXPECT_EQ(seen.paints.size(), paints) << "no paint after the engine went";
        if (c.when == When::InsideAPaint) {
            EXPECT_EQ(paints, 2u);
        }
    }
}

// The application object going away (a tool's main returning, a test's end) ends a
// running transition as quitting does; an engine that lives on hooks the next
// application anew.
TEST_F(EngineTest, DestroyingTheApplicationEndsARunningTransition) {
    Raster32 screen = Filled(40, 40, 0xFF000000);
    const Raster32 slide = Patterned(40, 40, 13);
    RasterSurface surface(screen);
    Recorder seen;
    engine_.SetPaintObserver(&seen);
    bool called = false;
    {
        // Frames of ten seconds: once frame 1 is on screen the worker waits out its
        // frame, with no paint of its pending.
        QEventLoop loop;
        seen.onPaint = [&loop](const PaintRecord&) { loop.quit(); };
        engine_.Start(surface, slide, 5, 10000, 50, [&] { called = true; });
        loop.exec();
        seen.onPaint = nullptr;
    }
    if (!transtest::EndApplication()) {
        engine_.Abandon();
        GTEST_SKIP() << "the application is not the tests' own";
    }
    EXPECT_FALSE(engine_.Running()) << "the worker was released and joined with the application";
    EnsureApplication();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);

    // The engine hooks the new application: quitting it ends the next run.
    engine_.Start(surface, slide, 5, 10000, 50, [&] { called = true; });
    QTimer::singleShot(50, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_FALSE(engine_.Running());
    EXPECT_FALSE(called);
    engine_.SetPaintObserver(nullptr);
}

} // namespace
} // namespace tessaviro
