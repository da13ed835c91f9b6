/*
 * Checks the slide sequencer's functions: ChooseNextCounter across sequential, random and mixed
 * orders with and without an intro item, plus RandomEffect, TransitionStepSize and SlideInterval.
 * Most tests go through Choices, which keeps one ShowState across calls, so each choice depends on
 * the index and shuffle bag the previous one left. Seeding the RandomSource makes the fixed
 * sequences repeatable, while the property tests check rules over hundreds of draws. The EffectSet
 * passed in is also an output, since ChooseNextCounter may empty it.
 */
#include "slideshow/Sequencer.h"

#include "base/Random.h"
#include "settings/SaverSettings.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace tessaviro {
namespace {

// Runs a start-up choice the way the saver does (CurrentIndex -1, or 0 when the intro
// item is shown first) and then `count` ticks, recording what each choice gave.
std::vector<int32_t> Choices(RandomSource& random, const SequenceSettings& settings, int count,
                             EffectSet* effects = nullptr) {
    ShowState state;
    EffectSet localEffects{1, 2};
    // Callers that inspect the effect set afterwards pass their own; otherwise a local two-effect
    // set is used and discarded.
    EffectSet& effectSet = effects ? *effects : localEffects;
    std::vector<int32_t> shown;
    state.CurrentIndex = -1;
    // The intro item is placed directly with no draw, so the first ChooseNextCounter call comes
    // only at the second choice.
    if (settings.IntroItem && settings.SlideCount > 0) {
        state.CurrentIndex = 0;
    } else {
        ChooseNextCounter(state, settings, effectSet, random);
    }
    shown.push_back(state.CurrentIndex);
    for (int i = 1; i < count; ++i) {
        ChooseNextCounter(state, settings, effectSet, random);
        shown.push_back(state.CurrentIndex);
    }
    return shown;
}

// One row: settings as {slide count, order, intro item}, as the row names show, and the indices
// the first choices must give.
struct FixedSequence {
    const char* name;
    SequenceSettings settings;
    std::vector<int32_t> expected;
};

TEST(ChooseNextCounter, FixedSequences) {
    // With an intro, sequential wrap-around returns to 1, not 0: for three slides 0,1,2,1,2.
    // Orders 7 and -1 play as sequential. With two slides and an intro, random and mixed can only
    // pick item 1 after the intro, so it repeats.
    const FixedSequence cases[] = {
        {"sequential 1", {1, 0, false}, {0, 0, 0, 0}},
        {"sequential 2", {2, 0, false}, {0, 1, 0, 1, 0}},
        {"sequential 3", {3, 0, false}, {0, 1, 2, 0, 1, 2, 0}},
        {"sequential 4", {4, 0, false}, {0, 1, 2, 3, 0, 1}},
        {"sequential 3 intro", {3, 0, true}, {0, 1, 2, 1, 2, 1}},
        {"sequential 4 intro", {4, 0, true}, {0, 1, 2, 3, 1, 2, 3}},
        {"sequential 1 intro", {1, 0, true}, {0, 0, 0}},
        {"random 1", {1, 1, false}, {0, 0, 0}},
        {"random 2 intro", {2, 1, true}, {0, 1, 1, 1, 1, 1, 1}},
        {"mixed 1", {1, 2, false}, {0, 0, 0}},
        {"mixed 2 intro", {2, 2, true}, {0, 1, 1, 1, 1}},
        {"damaged order plays sequentially", {3, 7, false}, {0, 1, 2, 0, 1}},
        {"damaged order with intro terminates", {3, -1, true}, {0, 1, 2, 1, 2}},
    };
    RandomSource random;
    for (const auto& c : cases) {
        // Reseeding per row keeps each row independent of the draws earlier rows consumed.
        random.Seed(17);
        EXPECT_EQ(Choices(random, c.settings, static_cast<int>(c.expected.size())), c.expected) << c.name;
    }
}

TEST(ChooseNextCounter, NoSlidesLeavesTheIndexAndDropsTransitions) {
    ShowState state;
    EffectSet effects{5};
    RandomSource random;
    // With zero slides nothing can be chosen: the index stays -1 and the transitions are cleared.
    ChooseNextCounter(state, {0, 0, false}, effects, random);
    EXPECT_EQ(state.CurrentIndex, -1);
    EXPECT_TRUE(effects.Empty());
}

TEST(ChooseNextCounter, RandomNeverRepeatsTheItemShownLast) {
    RandomSource random;
    for (int32_t n : {2, 3, 4}) {
        random.Seed(static_cast<uint64_t>(n));
        // Over 400 draws every one of the n items must appear; adjacent_find returning end means
        // no two consecutive choices are equal.
        const auto shown = Choices(random, {n, 1, false}, 400);
        std::set<int32_t> seen(shown.begin(), shown.end());
        EXPECT_EQ(static_cast<int32_t>(seen.size()), n) << n;
        EXPECT_GE(*seen.begin(), 0);
        EXPECT_LT(*seen.rbegin(), n);
        EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()) << "repeat with n=" << n;
    }
}

TEST(ChooseNextCounter, RandomAndMixedWithIntroNeverComeBackToItemZero) {
    RandomSource random;
    for (int32_t order : {0, 1, 2}) {
        for (int32_t n : {3, 4}) {
            random.Seed(99);
            // Order 0 is included, so sequential wrap-around is held to the same rule; exactly one
            // 0 means the intro came first and was never chosen again.
            const auto shown = Choices(random, {n, order, true}, 300);
            EXPECT_EQ(shown.front(), 0);
            EXPECT_EQ(std::count(shown.begin(), shown.end(), 0), 1) << "order " << order << " n " << n;
        }
    }
}

TEST(ChooseNextCounter, MixedBagsArePermutationsAndNeverRepeatAcrossTheBoundary) {
    RandomSource random;
    for (int32_t n : {2, 3, 4}) {
        random.Seed(1234 + static_cast<uint64_t>(n));
        // Without an intro the first choice opens the first bag, so bags line up with blocks of n
        // starting at shown[0]; n * 200 choices fill exactly 200 bags.
        const auto shown = Choices(random, {n, 2, false}, n * 200);
        for (size_t bag = 0; bag + static_cast<size_t>(n) <= shown.size(); bag += static_cast<size_t>(n)) {
            std::vector<int32_t> one(shown.begin() + static_cast<long>(bag),
                                     shown.begin() + static_cast<long>(bag) + n);
            std::sort(one.begin(), one.end());
            for (int32_t i = 0; i < n; ++i) {
                ASSERT_EQ(one[static_cast<size_t>(i)], i) << "bag at " << bag << " n " << n;
            }
            if (bag > 0) {
                EXPECT_NE(shown[bag], shown[bag - 1]) << "bag boundary at " << bag << " n " << n;
            }
        }
    }
}

TEST(ChooseNextCounter, MixedBagIsNotReshuffledWhileItLasts) {
    ShowState state;
    EffectSet effects{1};
    RandomSource random;
    random.Seed(5);
    ChooseNextCounter(state, {4, 2, false}, effects, random);
    // After the first of four choices the bag holds the three unshown indices; the next choice
    // takes the last and keeps the rest in order, so the bag is used from its back and not
    // redrawn.
    const std::vector<int32_t> rest = state.ShuffleBag;
    ASSERT_EQ(rest.size(), 3u);
    ChooseNextCounter(state, {4, 2, false}, effects, random);
    EXPECT_EQ(state.CurrentIndex, rest.back());
    EXPECT_EQ(state.ShuffleBag, std::vector<int32_t>(rest.begin(), rest.end() - 1));
}

struct EffectRule {
    const char* name;
    SequenceSettings settings;
    int choices;
    bool effectsLeft;
};

TEST(ChooseNextCounter, EffectSetIsEmptiedWhenTransitionsCannotShowAnything) {
    // Counts include the intro placement, which makes no call. One item empties the set on its
    // first choice; with two items and an intro the call moving 0 to 1 keeps it, and the next,
    // when only item 1 remains, empties it.
    const EffectRule cases[] = {
        {"one item", {1, 0, false}, 1, false},
        {"two items", {2, 0, false}, 10, true},
        {"two items with intro, first choice", {2, 0, true}, 2, true},
        {"two items with intro, second choice", {2, 0, true}, 3, false},
        {"three items with intro", {3, 1, true}, 10, true},
        {"four items mixed", {4, 2, false}, 10, true},
    };
    RandomSource random;
    for (const auto& c : cases) {
        EffectSet effects{1, 2};
        Choices(random, c.settings, c.choices, &effects);
        EXPECT_EQ(!effects.Empty(), c.effectsLeft) << c.name;
    }
}

TEST(RandomEffect, DrawsOnlyFromTheSet) {
    RandomSource random;
    // An empty set yields 0; a one-effect set yields its member, 200 included.
    EXPECT_EQ(RandomEffect(EffectSet{}, random), 0);
    EXPECT_EQ(RandomEffect(EffectSet{116}, random), 116);
    EXPECT_EQ(RandomEffect(EffectSet{200}, random), 200); // above 116: the engine picks one
    random.Seed(3);
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        seen.insert(RandomEffect(EffectSet{3, 65, 115}, random));
    }
    EXPECT_EQ(seen, (std::set<int32_t>{3, 65, 115}));
}

TEST(TransitionStepSize, SpeedTablesAndTheWidthRule) {
    struct Case {
        int32_t width, speed, expected;
    };
    // Rows are {width, speed, expected step}. Speed 1 gives the full width, the step never falls
    // below 1, and sanitized speeds 0 and -5 match speed 1 while 11 matches speed 10 at width
    // 1024.
    const Case cases[] = {
        {800, 1, 800},  {800, 4, 200},    {800, 6, 60},    {800, 10, 4},  {1024, 1, 1024},
        {1024, 2, 768}, {1024, 3, 400},   {1024, 4, 256},  {1024, 7, 32}, {1024, 10, 4},
        {1280, 3, 424}, {1920, 1, 1920},  {1920, 7, 272},  {152, 10, 12}, {1024, 0, 1024},
        {1024, 11, 4},  {1280, -5, 1280}, {1280, 99, 128}, {30, 10, 1},   {0, 5, 1},
    };
    for (const auto& c : cases) {
        // A speed outside 1..10 (a hand-edited setting) reaches the table as the settings
        // hand it out: sanitized.
        SaverSettings settings;
        settings.EffectSpeed = c.speed;
        EXPECT_EQ(TransitionStepSize(c.width, settings.Sanitized().EffectSpeed), c.expected)
            << c.width << " at speed " << c.speed;
    }
}

TEST(SlideInterval, ItemTimeWinsOnlyWhenAboveZero) {
    struct Case {
        int32_t seconds, itemSeconds, expected;
    };
    // Results are milliseconds. An item time above 0 replaces the seconds (5 and 12 give 12000);
    // otherwise seconds × 1000, negatives giving 0, and 3000000 s, whose 3000000000 ms exceed
    // int32, saturate at 2147483647.
    const Case cases[] = {
        {5, 0, 5000},         {5, -1, 5000}, {5, -2, 5000}, {5, 12, 12000},
        {60, 1, 1000},        {0, 0, 0},     {-3, 0, 0},    {3000000, 0, 2147483647},
        {5, 86400, 86400000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SlideInterval(c.seconds, c.itemSeconds), c.expected) << c.seconds << "/" << c.itemSeconds;
    }
}

} // namespace
} // namespace tessaviro
