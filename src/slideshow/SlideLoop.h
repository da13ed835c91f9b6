#pragma once

#include "settings/EffectSet.h"
#include "slideshow/Sequencer.h"
#include "slideshow/ShowState.h"

#include <cstdint>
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

// What the loop asks of the show around it.
class SlideLoopHost {
public:
    virtual ~SlideLoopHost() = default;
    // Shows the item (composes it and starts its transition unless PaintDirect is set);
    // with desktopStart, over the desktop picture (the state's DesktopStart).
    virtual void LoadImage(int32_t index, bool desktopStart) = 0;
    virtual void FinishScreenSaver(bool request) = 0;
    // The slide's transition is still under way.
    virtual bool TransitionRunning() const = 0;
    // The user asked the saver to end while a transition ran (and the saver still runs:
    // the password was refused).
    virtual bool StopRequested() const = 0;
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
    // The slide a run starts with when its front end chooses one (the maker's preview
    // starts at the slide being edited); -1, or an index past the slides, starts as the
    // order and the intro item say. The order goes on from there.
    int32_t FirstSlide = -1;
};

// The slide timer loop of the main saver: the first slide, every tick, and the
// re-arming when a transition has ended. Plain logic; the show supplies the timer
// and the hooks.
class SlideLoop {
public:
    SlideLoop(ShowState& state, SlideTimer& timer, SlideLoopHost& host, RandomSource& random);

    SlideLoopSettings Settings;
    // The allowed effects; may be emptied for good by the choice.
    tessaviro::EffectSet EffectSet;

    // Chooses and shows the first slide and arms the timer (the show has set the
    // state's PaintDirect: the first slide comes without a transition). With
    // the state's DesktopStart the desktop picture stands for it, unless showing the
    // item cleared that flag (a movie or clip took the first slide itself).
    void StartFirstSlide();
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
};

} // namespace tessaviro
