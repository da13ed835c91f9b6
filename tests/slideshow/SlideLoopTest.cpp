/*
 * Checks SlideLoop's timing and order through a fake timer and a fake host window, and checks
 * FinishScreenSaver through a fake finish host. FakeWindow records every LoadImage call and marks
 * a transition as running when a slide loads without PaintDirect while effects are set. Tests
 * drive the loop by calling TimerTimer by hand, and they end a transition with EndTransition,
 * which clears the flag and then calls RestartTimer. Assertions check which items loaded, the
 * CurrentIndex, and the timer's on state and interval in milliseconds.
 */
#include "slideshow/SlideLoop.h"

#include "slideshow/Shutdown.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace tessaviro {
namespace {

class FakeTimer : public SlideTimer {
public:
    void SetInterval(int32_t ms) override { interval = ms; }
    // starts counts only switches from off to on, so a repeated SwitchOn does not count twice.
    void SwitchOn() override {
        if (!on) {
            on = true;
            ++starts;
        }
    }
    void SwitchOff() override { on = false; }
    bool IsOn() const override { return on; }

    // 5000 is only the starting value; the loop sets the interval it needs.
    int32_t interval = 5000;
    bool on = false;
    int starts = 0;
};

// Records what the loop asks for; a picture with effects starts a "transition".
class FakeWindow : public SlideLoopHost {
public:
    // The window keeps a reference to the loop pointer instead of the loop itself, because it is
    // built before the loop and the pointer is set in SetUp.
    explicit FakeWindow(ShowState& state, SlideLoop*& loop) : state_(state), loop_(loop) {}

    void LoadImage(int32_t index, bool desktopStart) override {
        loaded.emplace_back(index, desktopStart);
        // A negative index is recorded but changes no state.
        if (index < 0) {
            return;
        }
        state_.ShownItem = index;
        if (!state_.PaintDirect && !loop_->EffectSet.Empty()) {
            running = true;
        }
        // PaintDirect is cleared after each load, so only the first slide skips its transition.
        state_.PaintDirect = false;
        if (movieTakesTheFirstSlide) {
            // Clearing DesktopStart shows the loop that the item took the first slide itself.
            state_.DesktopStart = false;
        }
    }
    void FinishScreenSaver(bool request) override { finishes.push_back(request); }
    bool TransitionRunning() const override { return running; }
    bool StopRequested() const override { return stopRequested; }
    void CloseAndStopFlash() override { ++flashClosed; }

    bool running = false;
    bool stopRequested = false;
    // Items are movies or clips, which show themselves even over the desktop.
    bool movieTakesTheFirstSlide = false;
    std::vector<std::pair<int32_t, bool>> loaded;
    std::vector<bool> finishes;
    int flashClosed = 0;

private:
    ShowState& state_;
    SlideLoop*& loop_;
};

class SlideLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        loopPtr = &loop;
        // Three items with no intro item; Seconds 5 gives the 5000 ms interval, and ItemSeconds of
        // 0 leave every item on that time.
        loop.Settings.Sequence = {3, 0, false};
        loop.Settings.Seconds = 5;
        loop.Settings.ItemSeconds = {0, 0, 0};
        // A non-empty effect set makes every slide after the first start a transition.
        loop.EffectSet = EffectSet{5};
    }
    // The worker ended: it clears the flag, then its completion runs.
    void EndTransition() {
        window.running = false;
        loop.RestartTimer();
    }
    void StartFirstSlide(bool desktopStart) {
        // The first slide is painted directly, so it never starts a transition; DesktopStart only
        // needs to hold during the call.
        state.PaintDirect = true;
        state.DesktopStart = desktopStart;
        loop.StartFirstSlide();
        state.DesktopStart = false;
    }

    ShowState state;
    FakeTimer timer;
    SlideLoop* loopPtr = nullptr;
    FakeWindow window{state, loopPtr};
    RandomSource random;
    SlideLoop loop{state, timer, window, random};
};

TEST_F(SlideLoopTest, FirstSlideAtOnceThenEachSlideCountsFromTheEndOfItsTransition) {
    StartFirstSlide(false);
    // The order is 0, 1, 2 and back to 0, with CurrentIndex always naming the next item to show.
    ASSERT_EQ(window.loaded, (std::vector<std::pair<int32_t, bool>>{{0, false}}));
    EXPECT_FALSE(window.running) << "the first slide has no transition";
    EXPECT_EQ(state.CurrentIndex, 1);
    EXPECT_TRUE(timer.on);
    EXPECT_EQ(timer.interval, 5000);

    loop.TimerTimer();
    EXPECT_EQ(window.loaded.back(), std::make_pair(1, false));
    EXPECT_TRUE(window.running);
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
    loop.EffectSet.Clear();
    StartFirstSlide(false);
    EXPECT_EQ(timer.interval, 5000);
    loop.TimerTimer(); // shows item 1, no transition: the timer is on at once
    EXPECT_TRUE(timer.on);
    // Item 1 has 12 seconds, so the interval becomes 12000 ms; item 2 has -1 and goes back to the
    // 5000 ms global time.
    EXPECT_EQ(timer.interval, 12000);
    loop.TimerTimer(); // item 2, ItemSeconds -1: the global time
    EXPECT_EQ(timer.interval, 5000);
}

TEST_F(SlideLoopTest, IntroItemAndDesktopStart) {
    loop.Settings.Sequence.IntroItem = true;
    StartFirstSlide(true);
    // The desktop stands for the first slide; item 0 follows over it after 1 ms.
    EXPECT_EQ(window.loaded, (std::vector<std::pair<int32_t, bool>>{{0, true}}));
    // CurrentIndex stays at 0 so the next tick shows item 0 for real, 1 ms later.
    EXPECT_EQ(state.CurrentIndex, 0);
    EXPECT_EQ(timer.interval, 1);
    EXPECT_TRUE(timer.on);
    loop.TimerTimer();
    EXPECT_EQ(window.loaded.back(), std::make_pair(0, false));
    EXPECT_EQ(state.CurrentIndex, 1);
}

// A movie or clip as the first slide shows itself over the desktop picture: it counts
// as shown, the next tick moves on, and the slide keeps its own time.
TEST_F(SlideLoopTest, AMovieThatTakesTheFirstSlideOverTheDesktopIsShownOnce) {
    window.movieTakesTheFirstSlide = true;
    loop.Settings.ItemSeconds = {7, 0, 0};
    StartFirstSlide(true);
    EXPECT_EQ(window.loaded, (std::vector<std::pair<int32_t, bool>>{{0, true}}));
    EXPECT_EQ(state.CurrentIndex, 1) << "the next tick shows the next item, not the movie again";
    // Item 0's own 7 seconds set the interval, giving 7000 ms.
    EXPECT_EQ(timer.interval, 7000);
}

TEST_F(SlideLoopTest, NoSlidesKeepTheTimerOff) {
    loop.Settings.Sequence = {0, 0, false};
    loop.Settings.ItemSeconds.clear();
    StartFirstSlide(false);
    EXPECT_FALSE(timer.on);
    // With no items the timer is never switched on, not even once.
    EXPECT_EQ(timer.starts, 0);
}

TEST_F(SlideLoopTest, OnePictureIsShownAgainOnceWithoutTransitionThenStays) {
    loop.Settings.Sequence = {1, 0, false};
    loop.Settings.ItemSeconds = {0};
    StartFirstSlide(false);
    // With one item the loop empties the effect set that SetUp filled.
    EXPECT_TRUE(loop.EffectSet.Empty());
    EXPECT_TRUE(timer.on);
    loop.TimerTimer();
    EXPECT_FALSE(window.running);
    EXPECT_FALSE(timer.on);
    // The single picture loads twice in all, and after the second load the timer stays off.
    EXPECT_EQ(window.loaded.size(), 2u);
}

TEST_F(SlideLoopTest, OneFlashMovieKeepsTheTimerGoing) {
    loop.Settings.Sequence = {1, 0, false};
    loop.Settings.ItemSeconds = {0};
    loop.Settings.FirstItemIsFlash = true;
    StartFirstSlide(false);
    state.FlashShowing = true;
    loop.TimerTimer();
    EXPECT_EQ(window.flashClosed, 1);
    // The Flash item is closed once and the timer keeps running, so the movie can be shown again.
    EXPECT_TRUE(timer.on);
}

TEST_F(SlideLoopTest, AStopRequestedDuringTheTransitionFinishesFromItsEnd) {
    StartFirstSlide(false);
    loop.TimerTimer();
    ASSERT_TRUE(window.running);
    window.stopRequested = true;
    // The stop is honoured only once the transition ends, through RestartTimer.
    EndTransition();
    EXPECT_EQ(window.finishes, std::vector<bool>{true});
    // A refused password leaves the stop asked for: every tick asks again and shows nothing.
    const auto shown = window.loaded.size();
    loop.TimerTimer();
    EXPECT_EQ(window.finishes, (std::vector<bool>{true, true}));
    EXPECT_EQ(window.loaded.size(), shown);
}

// Records host calls in order as strings, and counts StopTransition separately.
class FakeFinish : public FinishHost {
public:
    void Suspend() override { calls.push_back("suspend"); }
    void Resume() override { calls.push_back("resume"); }
    bool HostExists() const override { return hostExists; }
    bool CheckPassword() override {
        calls.push_back("password");
        return passwordOk;
    }
    bool TransitionRunning() const override { return running; }
    void StopTransition() override { ++stops; }
    void StopMediaPlayer() override { calls.push_back("media"); }
    void CloseMainWindow() override { calls.push_back("close"); }

    bool hostExists = true;
    bool passwordOk = true;
    bool running = false;
    int stops = 0;
    std::vector<std::string> calls;
};

TEST(FinishScreenSaver, Paths) {
    struct Case {
        const char* name;
        bool request, transitionRunning, hostExists, passwordOk;
        std::vector<std::string> calls;
        bool stopsTheTransition;
    };
    // Each row lists request, running transition, host exists and password accepted, then the
    // expected calls and whether the transition was stopped.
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
        FakeFinish host;
        host.running = c.transitionRunning;
        host.hostExists = c.hostExists;
        host.passwordOk = c.passwordOk;
        // Without a request nothing is called; a refused password stops after resume, leaving the
        // media and window alone; during a transition only the transition stop and the media stop
        // happen.
        FinishScreenSaver(c.request, host);
        EXPECT_EQ(host.calls, c.calls) << c.name;
        EXPECT_EQ(host.stops, c.stopsTheTransition ? 1 : 0) << c.name;
    }
}

// A front end may choose the slide a run starts with; the order goes on from there, and
// a choice that names no slide starts as the order says.
TEST_F(SlideLoopTest, AChosenFirstSlideStartsTheRunAndTheOrderGoesOnFromIt) {
    struct Case {
        int32_t firstSlide;
        bool introItem;
        std::vector<int32_t> shown;
    };
    // With three slides, -1 and 3 name no slide, so the run starts at 0; with the intro item,
    // starting at 2 wraps past item 0 to 1.
    const Case cases[] = {
        {2, false, {2, 0, 1}}, {1, false, {1, 2, 0}}, {-1, false, {0, 1, 2}},
        {3, false, {0, 1, 2}}, {2, true, {2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first slide " << c.firstSlide << ", intro " << c.introItem);
        ShowState fresh;
        // Each case starts from a default ShowState while reusing the same loop, and the effect
        // set is emptied so no transition holds up the two ticks.
        state = fresh;
        window.loaded.clear();
        loop.EffectSet.Clear();
        loop.Settings.Sequence.IntroItem = c.introItem;
        loop.Settings.FirstSlide = c.firstSlide;
        StartFirstSlide(false);
        loop.TimerTimer();
        loop.TimerTimer();
        std::vector<int32_t> shown;
        for (const auto& [index, desktop] : window.loaded) {
            shown.push_back(index);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

} // namespace
} // namespace tessaviro
