#include "slideshow/SlideLoop.h"

namespace tessaviro {

SlideLoop::SlideLoop(ShowState& state, SlideTimer& timer, SlideLoopHost& host, RandomSource& random)
    : state_(state), timer_(timer), host_(host), random_(random) {}

int32_t SlideLoop::IntervalAfterShownItem() const {
    const int32_t shown = state_.ShownItem;
    int32_t itemSeconds = 0;
    if (shown >= 0 && static_cast<size_t>(shown) < Settings.ItemSeconds.size()) {
        itemSeconds = Settings.ItemSeconds[static_cast<size_t>(shown)];
    }
    return SlideInterval(Settings.Seconds, itemSeconds);
}

void SlideLoop::StartFirstSlide() {
    const SequenceSettings& seq = Settings.Sequence;
    state_.CurrentIndex = -1;
    if (Settings.FirstSlide >= 0 && Settings.FirstSlide < seq.SlideCount) {
        state_.CurrentIndex = Settings.FirstSlide;
    } else if (seq.IntroItem && seq.SlideCount > 0) {
        state_.CurrentIndex = 0;
    } else {
        ChooseNextCounter(state_, seq, EffectSet, random_);
    }
    host_.LoadImage(state_.CurrentIndex, state_.DesktopStart);
    // Read after the item was shown: a movie or a clip that took the first slide has
    // cleared it, and then it counts as shown like any other.
    const bool desktopStart = state_.DesktopStart;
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
    if (host_.StopRequested()) {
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
    if (!host_.TransitionRunning()) {
        host_.PrepareSlide(state_.CurrentIndex); // else when the transition has ended
    }
    timer_.SetInterval(IntervalAfterShownItem());
    // While a transition runs, its end re-arms the timer, so the display time counts
    // from the moment the slide is complete.
    if (Settings.Sequence.SlideCount >= 2 && !state_.VideoPlaying && !host_.TransitionRunning()) {
        timer_.SwitchOn();
    }
    if (Settings.Sequence.SlideCount == 1 && Settings.FirstItemIsFlash) {
        timer_.SwitchOn();
    }
}

void SlideLoop::RestartTimer() {
    timer_.SwitchOn();
    if (host_.StopRequested()) {
        host_.FinishScreenSaver(true);
        return;
    }
    host_.PrepareSlide(state_.CurrentIndex);
}

} // namespace tessaviro
