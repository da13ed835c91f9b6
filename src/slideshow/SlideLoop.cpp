#include "slideshow/SlideLoop.h"

namespace tessaviro {

SlideLoop::SlideLoop(ShowState& state, SlideTimer& timer, SlideLoopHost& host, RandomSource& random,
                     TransitionEngine& engine)
    : state_(state), timer_(timer), host_(host), random_(random), engine_(engine) {}

int32_t SlideLoop::IntervalAfterShownItem() const {
    const int32_t shown = state_.ShownItem;
    int32_t itemSeconds = 0;
    if (shown >= 0 && static_cast<size_t>(shown) < Settings.ItemSeconds.size()) {
        itemSeconds = Settings.ItemSeconds[static_cast<size_t>(shown)];
    }
    return SlideInterval(Settings.Seconds, itemSeconds);
}

void SlideLoop::StartFirstSlide(bool desktopStart) {
    const SequenceSettings& seq = Settings.Sequence;
    state_.PaintDirect = true;
    state_.CurrentIndex = -1;
    if (seq.IntroItem && seq.SlideCount > 0) {
        state_.CurrentIndex = 0;
    } else {
        ChooseNextCounter(state_, seq, EffectSet, random_);
    }
    host_.LoadImage(state_.CurrentIndex, desktopStart);
    if (!desktopStart) {
        ChooseNextCounter(state_, seq, EffectSet, random_);
    }
    if (seq.SlideCount <= 0) {
        return;
    }
    host_.PrepareSlide(state_.CurrentIndex);
    if (state_.VideoPlaying) {
        return;
    }
    // With the desktop picture on screen the first item follows at once, over it.
    timer_.SetInterval(desktopStart ? 1 : IntervalAfterShownItem());
    timer_.SwitchOn();
}

void SlideLoop::TimerTimer() {
    if (engine_.StopRequested()) {
        // The user ended the saver during a transition and the password was refused:
        // every tick asks again instead of showing a slide.
        host_.FinishScreenSaver(true);
        return;
    }
    timer_.SwitchOff();
    if (state_.FlashShowing) {
        host_.CloseAndStopFlash();
    }
    host_.LoadImage(state_.CurrentIndex, false);
    ChooseNextCounter(state_, Settings.Sequence, EffectSet, random_);
    if (!engine_.Running()) {
        host_.PrepareSlide(state_.CurrentIndex); // else when the transition has ended
    }
    timer_.SetInterval(IntervalAfterShownItem());
    // While a transition runs, its end re-arms the timer, so the display time counts
    // from the moment the slide is complete.
    if (Settings.Sequence.SlideCount >= 2 && !state_.VideoPlaying && !engine_.Running()) {
        timer_.SwitchOn();
    }
    if (Settings.Sequence.SlideCount == 1 && Settings.FirstItemIsFlash) {
        timer_.SwitchOn();
    }
}

void SlideLoop::RestartTimer() {
    timer_.SwitchOn();
    if (engine_.StopRequested()) {
        host_.FinishScreenSaver(true);
        return;
    }
    host_.PrepareSlide(state_.CurrentIndex);
}

} // namespace tessaviro
