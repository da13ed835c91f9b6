// The cost of every effect through the real engine (worker thread, synchronous paints
// performed by the main thread) onto a raster, with frame time 0, at the slideshow's
// step size for speed 4; and beside it one memcpy of a whole frame, the floor set by
// memory bandwidth, and zoom 112's scaled copies alone. Reported as microseconds per
// frame.

#include "base/Random.h"
#include "support/TestPicture.h"
#include "trans/Effects.h"
#include "trans/Playback.h"
#include "trans/TransitionEngine.h"
#include "trans/families/Zoom.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace tessaviro {
namespace {

struct Screen {
    int32_t width;
    int32_t height;
    // The slideshow's step size at speed 4: the width div 4, rounded down to a multiple of 4.
    int32_t Step() const { return (width / 4) / 4 * 4; }
};

constexpr Screen Screens[] = {{1920, 1080}, {3840, 2160}};

void RunEffect(benchmark::State& state, int32_t effect, Screen screen) {
    if (FamilyFor(effect).Routine == nullptr) {
        state.SkipWithError("family not built");
        return;
    }
    const Raster32 oldSlide = BenchPicture(screen.width, screen.height, 1);
    const Raster32 newSlide = BenchPicture(screen.width, screen.height, 2);
    Raster32 target(screen.width, screen.height);
    RasterSurface surface(target);
    TransitionEngine engine;
    engine.Random().FixSeed(effect); // random shapes repeat from one run to the next
    double micros = 0;
    double cpuMicros = 0; // both threads: less sensitive than wall time to a busy machine
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        target.CopyFrom(oldSlide, oldSlide.Bounds(), oldSlide.Bounds());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        frames += PlayTransition(engine, surface, newSlide, effect, 0, screen.Step());
        cpuMicros += 1e6 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        micros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["us_per_frame"] = frames > 0 ? micros / static_cast<double>(frames) : 0.0;
    state.counters["cpu_us_per_frame"] = frames > 0 ? cpuMicros / static_cast<double>(frames) : 0.0;
}

// The scaled copies of zoom 112 alone, frame by frame, straight into a screen raster,
// without the engine and its hand-overs to the main thread: the floor the effect's own
// work sets, beside the memcpy of a frame.
void ZoomCopies(benchmark::State& state, Screen screen) {
    const Raster32 newSlide = BenchPicture(screen.width, screen.height, 2);
    Raster32 target(screen.width, screen.height);
    const ConstPixelRows rows = newSlide.Rows();
    double micros = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        std::vector<TZoom> zooms = MakeZooms(10, screen.width, screen.height, screen.Step());
        const auto start = std::chrono::steady_clock::now();
        for (int32_t f = 0; f < screen.Step(); ++f) {
            for (TZoom& z : zooms) {
                z.Step();
                CopyRect(target.Rows(), rows, z.Src, z.Dst);
            }
        }
        benchmark::ClobberMemory();
        micros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        frames += screen.Step();
    }
    state.counters["us_per_frame"] = micros / static_cast<double>(frames);
}

void MemcpyFrame(benchmark::State& state, Screen screen) {
    const size_t bytes = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 4;
    std::vector<uint8_t> from(bytes, 1);
    std::vector<uint8_t> to(bytes, 0);
    double micros = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        micros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["us_per_frame"] = micros / static_cast<double>(state.iterations());
}

void RegisterAll() {
    for (const Screen screen : Screens) {
        const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
        benchmark::RegisterBenchmark(("memcpy_frame/" + size).c_str(), MemcpyFrame, screen)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("zoom_copies/" + size + "/112").c_str(), ZoomCopies, screen)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
        for (int32_t effect = 1; effect <= EffectCount; ++effect) {
            const std::string name = "effect/" + size + "/" + std::to_string(effect);
            benchmark::RegisterBenchmark(name.c_str(), RunEffect, effect, screen)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseRealTime();
        }
    }
}

} // namespace
} // namespace tessaviro

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the engine's paints are served by this thread's event loop
    benchmark::Initialize(&argc, argv);
    tessaviro::RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
