#include "base/Random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace tessaviro {
namespace {

struct Generator {
    std::mutex lock;
    std::mt19937_64 engine{0x7e55a71c0ULL};
    std::optional<uint64_t> fixedSeed;
};

Generator& Shared() {
    static Generator generator;
    return generator;
}

} // namespace

int32_t RandomBelow(int32_t n) {
    if (n <= 0) {
        return 0;
    }
    Generator& g = Shared();
    std::lock_guard guard(g.lock);
    std::uniform_int_distribution<int32_t> pick(0, n - 1);
    return pick(g.engine);
}

void RandomizeFromClock() {
    Generator& g = Shared();
    std::lock_guard guard(g.lock);
    const uint64_t seed = g.fixedSeed
                              ? *g.fixedSeed
                              : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    g.engine.seed(seed);
}

void RandomSeed(uint64_t seed) {
    Generator& g = Shared();
    std::lock_guard guard(g.lock);
    g.engine.seed(seed);
}

void SetFixedRandomSeed(std::optional<uint64_t> seed) {
    Generator& g = Shared();
    std::lock_guard guard(g.lock);
    g.fixedSeed = seed;
}

} // namespace tessaviro
