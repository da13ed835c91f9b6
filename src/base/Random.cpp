/*
 * Every draw and reseed holds the mutex, so threads may share one source; a fixed seed replaces
 * the clock's value only in SeedFromClock.
 */
#include "base/Random.h"

#include "base/Clock.h"

namespace tessaviro {

int32_t RandomSource::Below(int32_t n) {
    if (n <= 0) {
        return 0;
    }
    std::lock_guard guard(lock_);
    std::uniform_int_distribution<int32_t> pick(0, n - 1);
    return pick(engine_);
}

void RandomSource::SeedFromClock(const Clock& clock) {
    std::lock_guard guard(lock_);
    engine_.seed(fixedSeed_ ? *fixedSeed_ : clock.SeedValue());
}

// Seed bypasses any fixed seed.
void RandomSource::Seed(uint64_t seed) {
    std::lock_guard guard(lock_);
    engine_.seed(seed);
}

void RandomSource::FixSeed(std::optional<uint64_t> seed) {
    std::lock_guard guard(lock_);
    fixedSeed_ = seed;
}

} // namespace tessaviro
