#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <random>

namespace tessaviro {

class Clock;

// A pseudo-random source. Each user owns its own: the saver's show one for its main
// thread, each transition engine one for its workers, a tool or a test a local one.
// Draws are serialised internally. Tests, tools and an offline renderer fix its seed
// so that a whole run repeats exactly.
class RandomSource {
public:
    RandomSource() = default;
    RandomSource(const RandomSource&) = delete;
    RandomSource& operator=(const RandomSource&) = delete;

    // An integer from 0 to n - 1, drawn uniformly; 0 when n is 0 or less.
    int32_t Below(int32_t n);
    // Seeds the source from the clock, as the saver's show does at start and a
    // transition engine at every start; with a fixed seed set, that seed is used
    // instead.
    void SeedFromClock(const Clock& clock);
    // Seeds the source with an explicit value.
    void Seed(uint64_t seed);
    // Makes every later SeedFromClock use this seed; std::nullopt restores the clock.
    void FixSeed(std::optional<uint64_t> seed);

private:
    std::mutex lock_;
    std::mt19937_64 engine_{0x7e55a71c0ULL};
    std::optional<uint64_t> fixedSeed_;
};

} // namespace tessaviro
