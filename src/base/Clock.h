#pragma once

#include <atomic>
#include <cstdint>

namespace tessaviro {

// Where the saver takes its time from: the transition engine's frame pacing and the
// seeding of the random source. The saver runs on the system's clock; tests and an
// offline renderer drive a manual one, so that a frame's wait costs no real time.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps like the system's tick count.
    virtual uint32_t TickCount() const = 0;
    // Lets ms milliseconds pass (0 still yields once on the system clock).
    virtual void Sleep(int32_t ms) = 0;
    // A seed that differs from run to run on the system clock.
    virtual uint64_t SeedValue() const = 0;
};

// The monotonic system clock; one for the process.
Clock& SystemClock();

// A clock that only moves when it is told to. Sleep advances it at once; safe to use
// from the transition worker while the main thread reads it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(uint32_t start = 0) : now_(start) {}
    uint32_t TickCount() const override { return now_.load(); }
    void Sleep(int32_t ms) override { Advance(ms); }
    uint64_t SeedValue() const override { return now_.load(); }
    void Advance(int32_t ms) {
        if (ms > 0) {
            now_ += static_cast<uint32_t>(ms);
        }
    }

private:
    std::atomic<uint32_t> now_;
};

} // namespace tessaviro
