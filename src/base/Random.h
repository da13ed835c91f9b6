#pragma once

#include <cstdint>
#include <optional>

namespace tessaviro {

// The program's one pseudo-random generator, shared by the main thread and the
// transition worker (draws are serialised internally).

// An integer from 0 to n - 1, drawn uniformly; 0 when n is 0 or less.
int32_t RandomBelow(int32_t n);

// Seeds the generator from the clock, as the saver does at start and at every
// transition. When a fixed seed is set (tools and tests), that seed is used instead,
// so a whole run is reproducible.
void RandomizeFromClock();

// Seeds the generator with an explicit value.
void RandomSeed(uint64_t seed);

// Makes every later RandomizeFromClock() use this seed; std::nullopt restores the clock.
void SetFixedRandomSeed(std::optional<uint64_t> seed);

} // namespace tessaviro
