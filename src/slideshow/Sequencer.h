#pragma once

#include "base/Random.h"
#include "settings/EffectSet.h"
#include "slideshow/ShowState.h"

#include <cstdint>

namespace tessaviro {

// What the choice of the next slide reads from the live settings record.
struct SequenceSettings {
    int32_t SlideCount = 0;
    int32_t DisplayOrder = 0; // 0 sequential, 1 random, 2 mixed
    bool IntroItem = false;
};

// Sets state.CurrentIndex to the item the next tick shows. Empties effectSet for good
// when there are too few items left to make a transition worth anything.
// DisplayOrder values outside 0..2 (settings arrive sanitized, so only a caller that
// skips that gives them) play in sequential order: keeping the same item would never let IntroItem's rule
// finish.
void ChooseNextCounter(ShowState& state, const SequenceSettings& settings, EffectSet& effectSet,
                       RandomSource& random);

// An effect number drawn from the allowed set; 0 = no transition.
int32_t RandomEffect(const EffectSet& effectSet, RandomSource& random);

// The least time a frame of a slideshow transition lasts, in ms, whatever its speed.
inline constexpr int32_t SlideFrameTime = 9;

// The speed of a slideshow transition for a window of windowWidth pixels and the
// EffectSpeed setting (1 smooth .. 10 fast, as sanitized settings hold it).
int32_t TransitionStepSize(int32_t windowWidth, int32_t effectSpeed);

// The slide timer's interval in ms: the item's own time when it has one (above 0), else
// the global Seconds. Saturates instead of overflowing; never negative.
int32_t SlideInterval(int32_t seconds, int32_t itemSeconds);

} // namespace tessaviro
