/*
 * Backs SystemClock with one process-wide steady_clock instance: ticks are its milliseconds cut to
 * 32 bits, so they wrap about every 49.7 days, and the seed is its raw count.
 */
#include "base/Clock.h"

#include <chrono>
#include <thread>

namespace tessaviro {
namespace {

class SteadyClock final : public Clock {
public:
    uint32_t TickCount() const override {
        using namespace std::chrono;
        return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void Sleep(int32_t ms) override {
        // A zero or negative wait only yields, so it never blocks.
        if (ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        } else {
            std::this_thread::yield();
        }
    }
    uint64_t SeedValue() const override {
        return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
};

} // namespace

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

} // namespace tessaviro
