#include "slideshow/SlideLoop.h"

#include "draw/DrawSurface.h"
#include "draw/Raster32.h"
#include "slideshow/Shutdown.h"
#include "trans/TransitionEngine.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace tessaviro {
namespace {

// The loop's transitions are real ones: they need the application's event loop.
void EnsureApplication() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "slide_loop_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives for the whole test run
    }
}

// A small screen and slide for real transitions. Until the event loop performs its
// paints, a started transition keeps running.
struct TinyScreen {
    Raster32 screen{16, 16};
    Raster32 slide{16, 16};
    RasterSurface surface{screen};

    void StartOn(TransitionEngine& engine) { engine.Start(surface, slide, 5, 0, 8, {}); }
};

// Lets a running transition play to its end.
void PlayToTheEnd(TransitionEngine& engine) {
    while (engine.Running()) {
        QCoreApplication::processEvents();
    }
}

class FakeTimer : public SlideTimer {
public:
    void SetInterval(int32_t ms) override { interval = ms; }
    void SwitchOn() override {
        if (!on) {
            on = true;
            ++starts;
        }
    }
    void SwitchOff() override { on = false; }
    bool IsOn() const override { return on; }

    int32_t interval = 5000;
    bool on = false;
    int starts = 0;
};

// Records what the loop asks for; a picture with effects starts a transition.
class FakeWindow : public SlideLoopHost {
public:
    FakeWindow(ShowState& state, SlideLoop*& loop, TransitionEngine& engine)
        : state_(state), loop_(loop), engine_(engine) {}

    void LoadImage(int32_t index, bool desktopStart) override {
        loaded.emplace_back(index, desktopStart);
        if (index < 0) {
            return;
        }
        state_.ShownItem = index;
        if (!state_.PaintDirect && !loop_->EffectSet.empty()) {
            tiny_.StartOn(engine_);
        }
        state_.PaintDirect = false;
    }
    void FinishScreenSaver(bool request) override { finishes.push_back(request); }
    void CloseAndStopFlash() override { ++flashClosed; }

    std::vector<std::pair<int32_t, bool>> loaded;
    std::vector<bool> finishes;
    int flashClosed = 0;

private:
    ShowState& state_;
    SlideLoop*& loop_;
    TransitionEngine& engine_;
    TinyScreen tiny_;
};

class SlideLoopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        loopPtr = &loop;
        loop.Settings.Sequence = {3, 0, false};
        loop.Settings.Seconds = 5;
        loop.Settings.ItemSeconds = {0, 0, 0};
        loop.EffectSet.assign(1, char{5});
    }
    // A test may end with a transition running on the window's screen.
    void TearDown() override { engine.Abandon(); }

    // The transition plays to its end; then its completion runs.
    void EndTransition() {
        PlayToTheEnd(engine);
        loop.RestartTimer();
    }

    TransitionEngine engine;
    RandomSource random;
    ShowState state;
    FakeTimer timer;
    SlideLoop* loopPtr = nullptr;
    FakeWindow window{state, loopPtr, engine};
    SlideLoop loop{state, timer, window, random, engine};
};

TEST_F(SlideLoopTest, FirstSlideAtOnceThenEachSlideCountsFromTheEndOfItsTransition) {
    loop.StartFirstSlide(false);
    ASSERT_EQ(window.loaded, (std::vector<std::pair<int32_t, bool>>{{0, false}}));
    EXPECT_FALSE(engine.Running()) << "the first slide has no transition";
    EXPECT_EQ(state.CurrentIndex, 1);
    EXPECT_TRUE(timer.on);
    EXPECT_EQ(timer.interval, 5000);

    loop.TimerTimer();
    EXPECT_EQ(window.loaded.back(), std::make_pair(1, false));
    EXPECT_TRUE(engine.Running());
    EXPECT_FALSE(timer.on) << "the timer waits for the transition";
    EXPECT_EQ(state.CurrentIndex, 2);

    EndTransition();
    EXPECT_TRUE(timer.on);
    EXPECT_EQ(timer.interval, 5000);
    loop.TimerTimer();
    EndTransition();
    loop.TimerTimer();
    EXPECT_EQ(window.loaded.back(), std::make_pair(0, false));
    EXPECT_TRUE(window.finishes.empty());
}

TEST_F(SlideLoopTest, ItemTimeAppliesToTheItemShownLast) {
    loop.Settings.ItemSeconds = {0, 12, -1};
    loop.EffectSet.clear();
    loop.StartFirstSlide(false);
    EXPECT_EQ(timer.interval, 5000);
    loop.TimerTimer(); // shows item 1, no transition: the timer is on at once
    EXPECT_TRUE(timer.on);
    EXPECT_EQ(timer.interval, 12000);
    loop.TimerTimer(); // item 2, ItemSeconds -1: the global time
    EXPECT_EQ(timer.interval, 5000);
}

TEST_F(SlideLoopTest, IntroItemAndDesktopStart) {
    loop.Settings.Sequence.IntroItem = true;
    loop.StartFirstSlide(true);
    // The desktop stands for the first slide; item 0 follows over it after 1 ms.
    EXPECT_EQ(window.loaded, (std::vector<std::pair<int32_t, bool>>{{0, true}}));
    EXPECT_EQ(state.CurrentIndex, 0);
    EXPECT_EQ(timer.interval, 1);
    EXPECT_TRUE(timer.on);
    loop.TimerTimer();
    EXPECT_EQ(window.loaded.back(), std::make_pair(0, false));
    EXPECT_EQ(state.CurrentIndex, 1);
}

TEST_F(SlideLoopTest, NoSlidesKeepTheTimerOff) {
    loop.Settings.Sequence = {0, 0, false};
    loop.Settings.ItemSeconds.clear();
    loop.StartFirstSlide(false);
    EXPECT_FALSE(timer.on);
    EXPECT_EQ(timer.starts, 0);
}

TEST_F(SlideLoopTest, OnePictureIsShownAgainOnceWithoutTransitionThenStays) {
    loop.Settings.Sequence = {1, 0, false};
    loop.Settings.ItemSeconds = {0};
    loop.StartFirstSlide(false);
    EXPECT_TRUE(loop.EffectSet.empty());
    EXPECT_TRUE(timer.on);
    loop.TimerTimer();
    EXPECT_FALSE(engine.Running());
    EXPECT_FALSE(timer.on);
    EXPECT_EQ(window.loaded.size(), 2u);
}

TEST_F(SlideLoopTest, OneFlashMovieKeepsTheTimerGoing) {
    loop.Settings.Sequence = {1, 0, false};
    loop.Settings.ItemSeconds = {0};
    loop.Settings.FirstItemIsFlash = true;
    loop.StartFirstSlide(false);
    state.FlashShowing = true;
    loop.TimerTimer();
    EXPECT_EQ(window.flashClosed, 1);
    EXPECT_TRUE(timer.on);
}

TEST_F(SlideLoopTest, AStopRequestedDuringTheTransitionFinishesFromItsEnd) {
    loop.StartFirstSlide(false);
    loop.TimerTimer();
    ASSERT_TRUE(engine.Running());
    engine.Stop();
    EndTransition();
    EXPECT_EQ(window.finishes, std::vector<bool>{true});
    // A refused password leaves the stop asked: every tick asks again and shows nothing.
    const auto shown = window.loaded.size();
    loop.TimerTimer();
    EXPECT_EQ(window.finishes, (std::vector<bool>{true, true}));
    EXPECT_EQ(window.loaded.size(), shown);
}

class FakeFinish : public FinishHost {
public:
    void Suspend() override { calls.push_back("suspend"); }
    void Resume() override { calls.push_back("resume"); }
    bool HostExists() const override { return hostExists; }
    bool CheckPassword() override {
        calls.push_back("password");
        return passwordOk;
    }
    void StopMediaPlayer() override { calls.push_back("media"); }
    void CloseMainWindow() override { calls.push_back("close"); }

    bool hostExists = true;
    bool passwordOk = true;
    std::vector<std::string> calls;
};

// Records whether a transition ended with its closing paint.
class ClosingPaintWatch final : public PaintObserver {
public:
    void OnPaint(int32_t frame, PaintSource, const Rect&, const Rect&) override {
        closingPaint |= frame == 0;
    }
    bool closingPaint = false;
};

TEST(FinishScreenSaver, Paths) {
    EnsureApplication();
    struct Case {
        const char* name;
        bool request, transitionRunning, hostExists, passwordOk;
        std::vector<std::string> calls;
        bool stopLeavingFrame;
    };
    const Case cases[] = {
        {"no request", false, false, true, true, {}, false},
        {"no request during transition", false, true, true, true, {}, false},
        {"idle: password, media, close",
         true,
         false,
         true,
         true,
         {"suspend", "password", "resume", "media", "close"},
         false},
        {"refused password", true, false, true, false, {"suspend", "password", "resume"}, false},
        {"host gone: no password asked",
         true,
         false,
         false,
         false,
         {"suspend", "resume", "media", "close"},
         false},
        {"during transition: stop it first", true, true, true, true, {"media"}, true},
    };
    for (const auto& c : cases) {
        TransitionEngine engine;
        TinyScreen tiny;
        ClosingPaintWatch watch;
        engine.SetPaintObserver(&watch);
        if (c.transitionRunning) {
            tiny.StartOn(engine);
        }
        FakeFinish host;
        host.hostExists = c.hostExists;
        host.passwordOk = c.passwordOk;
        FinishScreenSaver(c.request, host, engine);
        EXPECT_EQ(host.calls, c.calls) << c.name;
        EXPECT_EQ(engine.StopRequested(), c.stopLeavingFrame) << c.name;
        PlayToTheEnd(engine);
        EXPECT_EQ(watch.closingPaint, c.transitionRunning && !c.stopLeavingFrame)
            << c.name << ": a transition stopped for the end leaves its frame on screen";
        engine.SetPaintObserver(nullptr);
    }
}

} // namespace
} // namespace tessaviro
