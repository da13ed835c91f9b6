#pragma once

#include "slideshow/Sequencer.h"
#include "slideshow/ShowState.h"
#include "trans/TransitionEngine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaviro {

// The slide timer as the loop needs it: a one-shot whose every tick switches it off.
// Switching it on while it is on changes nothing; switching it on while it is off
// starts the interval anew.
class SlideTimer {
public:
    virtual ~SlideTimer() = default;
    virtual void SetInterval(int32_t ms) = 0;
    virtual void SwitchOn() = 0;
    virtual void SwitchOff() = 0;
    virtual bool IsOn() const = 0;
};

// What the loop asks of the window around it.
class SlideLoopHost {
public:
    virtual ~SlideLoopHost() = default;
    // Shows the item (composes it and starts its transition unless PaintDirect is set).
    virtual void LoadImage(int32_t index, bool desktopStart) = 0;
    virtual void FinishScreenSaver(bool request) = 0;
    // Ends a Flash item on screen and repaints the display images.
    virtual void CloseAndStopFlash() = 0;
    // The next tick shows item index: its picture may be got ready meanwhile. Called
    // once the choice is made and no transition runs, so the work does not compete
    // with one; nothing the loop does depends on it.
    virtual void PrepareSlide(int32_t index) { (void)index; }
};

struct SlideLoopSettings {
    SequenceSettings Sequence;
    int32_t Seconds = 5;
    // ItemSeconds of every slide, by index.
    std::vector<int32_t> ItemSeconds;
    // The single slide is a Flash movie (its end is watched, so the timer keeps going).
    bool FirstItemIsFlash = false;
};

// The slide timer loop of the main saver: the first slide, every tick, and the
// re-arming when a transition has ended. Plain logic; the window supplies the timer
// and the hooks.
class SlideLoop {
public:
    // engine: the one the host starts its transitions on.
    SlideLoop(ShowState& state, SlideTimer& timer, SlideLoopHost& host, RandomSource& random,
              TransitionEngine& engine);

    SlideLoopSettings Settings;
    // The allowed effects, one byte per effect; may be emptied for good by the choice.
    std::string EffectSet;

    // Chooses and shows the first slide without a transition and arms the timer.
    void StartFirstSlide(bool desktopStart);
    // The slide timer's tick.
    void TimerTimer();
    // Completion of a slideshow transition (main thread).
    void RestartTimer();
    // The interval that follows the item shown last.
    int32_t IntervalAfterShownItem() const;

private:
    ShowState& state_;
    SlideTimer& timer_;
    SlideLoopHost& host_;
    RandomSource& random_;
    TransitionEngine& engine_;
};

} // namespace tessaviro
