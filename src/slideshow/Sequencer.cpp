/*
 * Picks the next slide index in sequential, random or bag-shuffled order, draws a transition
 * effect, and turns the speed and seconds settings into step sizes and timer intervals.
 * ChooseNextCounter repeats the choice for the chosen order until it avoids the intro item at
 * index 0. State.CurrentIndex and state.ShuffleBag carry over from one call to the next. All
 * randomness comes from the RandomSource passed in.
 */
#include "slideshow/Sequencer.h"

#include "base/Random.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace tessaviro {

namespace {

// Fills an empty bag with 0..n-1 and shuffles it by random swaps, at least 3n + 1 of
// them, until the item drawn first (the last entry) is not the one shown last.
void RefillShuffleBag(std::vector<int32_t>& bag, int32_t n, int32_t prev, RandomSource& random) {
    // With n = 1 the loop makes one swap and stops, leaving {0}.
    bag.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        bag[static_cast<size_t>(i)] = i;
    }
    // k counts swaps. With n = 4 at least 13 swaps run, and more only while the last entry equals
    // prev.
    for (int64_t k = 1;; ++k) {
        const int32_t a = random.Below(n);
        const int32_t b = random.Below(n);
        std::swap(bag[static_cast<size_t>(a)], bag[static_cast<size_t>(b)]);
        if (n < 2 || (k > 3 * static_cast<int64_t>(n) && bag.back() != prev)) {
            break;
        }
    }
}

void ChooseOnce(ShowState& state, int32_t order, int32_t n, int32_t prev, bool introItem, RandomSource& random) {
    switch (order) {
    case 1:
        do {
            state.CurrentIndex = random.Below(n);
        } while (n >= 2 && state.CurrentIndex == prev && !(introItem && n == 2));
        break;
    case 2:
        if (state.ShuffleBag.empty()) {
            RefillShuffleBag(state.ShuffleBag, n, prev, random);
        }
        state.CurrentIndex = state.ShuffleBag.back();
        state.ShuffleBag.pop_back();
        break;
    default: // 0, and every value a damaged setting can hold
        // The 64-bit sum keeps INT32_MAX + 1 from overflowing. A negative start such as -3 with n
        // = 4 gives -2 % 4 = -2, which is lifted to 2.
        state.CurrentIndex = static_cast<int32_t>((static_cast<int64_t>(state.CurrentIndex) + 1) % n);
        if (state.CurrentIndex < 0) {
            state.CurrentIndex += n;
        }
        break;
    }
}

} // namespace

void ChooseNextCounter(ShowState& state, const SequenceSettings& settings, EffectSet& effectSet,
                       RandomSource& random) {
    const int32_t n = settings.SlideCount;
    const int32_t prev = state.CurrentIndex;
    if (n > 0) {
        do {
            ChooseOnce(state, settings.DisplayOrder, n, prev, settings.IntroItem, random);
        } while (!(n <= 1 || !settings.IntroItem || state.CurrentIndex > 0));
    }
    // Effects are cleared for one slide, or for an intro item with two slides once prev is not 0.
    // For example, with n = 2 and prev = 1, only slide 1 can follow.
    if (n <= 1 || (settings.IntroItem && n <= 2 && prev != 0)) {
        effectSet.Clear();
    }
}

int32_t RandomEffect(const EffectSet& effectSet, RandomSource& random) {
    if (effectSet.Empty()) {
        return 0;
    }
    // The size is capped at INT32_MAX so the cast cannot wrap before the draw.
    const auto at = random.Below(static_cast<int32_t>(std::min<size_t>(effectSet.Size(), INT32_MAX)));
    return effectSet.At(static_cast<size_t>(at));
}

namespace {

//                                         EffectSpeed: 1     2    3    4    5    6   7   8  9  10
constexpr std::array<int32_t, 10> SpeedTable800 = {800, 600, 400, 200, 100, 60, 40, 20, 8, 4};
constexpr std::array<int32_t, 10> SpeedTable1024 = {1024, 768, 400, 256, 128, 64, 32, 16, 8, 4};

} // namespace

// effectSpeed must be 1..10, since it indexes the tables as effectSpeed - 1. For other widths,
// 1280 at speed 3 gives 1280 / 3 = 426, rounded down to a multiple of 4: 424.
int32_t TransitionStepSize(int32_t windowWidth, int32_t effectSpeed) {
    if (windowWidth == 800) {
        return SpeedTable800[static_cast<size_t>(effectSpeed - 1)];
    }
    if (windowWidth == 1024) {
        return SpeedTable1024[static_cast<size_t>(effectSpeed - 1)];
    }
    // A window narrower than 4 x EffectSpeed would give 0, and every effect divides by it.
    return std::max((windowWidth / effectSpeed) / 4 * 4, 1);
}

int32_t SlideInterval(int32_t seconds, int32_t itemSeconds) {
    // An item time of 0 or below falls back to the global seconds. For example, 5 s gives 5000 ms,
    // while 3,000,000 s clamps to INT32_MAX.
    const int64_t chosen = itemSeconds > 0 ? itemSeconds : seconds;
    return static_cast<int32_t>(std::clamp<int64_t>(chosen * 1000, 0, std::numeric_limits<int32_t>::max()));
}

} // namespace tessaviro
