// The hot loops of the fades and the region families at 1080p and 4K: the packed blend
// (run-time dispatched), a plain per-channel blend as the baseline it replaces, the
// fade from black, a copy through an elliptical region, and one memcpy of a frame as
// the floor set by memory bandwidth.

#include "draw/Blend.h"
#include "draw/Raster32.h"
#include "draw/Region.h"
#include "support/TestPicture.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace tessaviro {
namespace {

// The straightforward loop: one channel at a time, exact division.
void NaiveBlend(Raster32& out, const Raster32& back, const Raster32& front, uint32_t alpha) {
    for (int32_t y = 0; y < out.Height(); ++y) {
        const uint32_t* b = back.Row(y);
        const uint32_t* f = front.Row(y);
        uint32_t* o = out.Row(y);
        for (int32_t x = 0; x < out.Width(); ++x) {
            uint32_t pixel = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const int32_t bc = static_cast<int32_t>((b[x] >> shift) & 0xFF);
                const int32_t fc = static_cast<int32_t>((f[x] >> shift) & 0xFF);
                pixel |= static_cast<uint32_t>(bc + (fc - bc) * static_cast<int32_t>(alpha) / 255) << shift;
            }
            o[x] = pixel;
        }
    }
}

void SetSize(benchmark::State& state, int32_t& w, int32_t& h) {
    w = static_cast<int32_t>(state.range(0));
    h = static_cast<int32_t>(state.range(1));
}

void BM_BlendPacked(benchmark::State& state) {
    int32_t w = 0;
    int32_t h = 0;
    SetSize(state, w, h);
    const Raster32 back = BenchPicture(w, h, 1);
    const Raster32 front = BenchPicture(w, h, 2);
    Raster32 out(w, h);
    uint32_t alpha = 1;
    for (auto _ : state) {
        DrawBlendedPair(out, back, front, alpha);
        alpha = alpha % 254 + 1;
        benchmark::ClobberMemory();
    }
}

// The same with pixel alphas below 255, so each pixel computes its own alpha.
void BM_BlendPixelAlpha(benchmark::State& state) {
    int32_t w = 0;
    int32_t h = 0;
    SetSize(state, w, h);
    const Raster32 back = BenchPicture(w, h, 1);
    Raster32 front = BenchPicture(w, h, 2);
    for (int32_t y = 0; y < h; ++y) {
        front.Row(y)[0] = 0x7F000000u;
    }
    Raster32 out(w, h);
    uint32_t alpha = 1;
    for (auto _ : state) {
        DrawBlendedPair(out, back, front, alpha);
        alpha = alpha % 254 + 1;
        benchmark::ClobberMemory();
    }
}

void BM_BlendPerChannel(benchmark::State& state) {
    int32_t w = 0;
    int32_t h = 0;
    SetSize(state, w, h);
    const Raster32 back = BenchPicture(w, h, 1);
    const Raster32 front = BenchPicture(w, h, 2);
    Raster32 out(w, h);
    uint32_t alpha = 1;
    for (auto _ : state) {
        NaiveBlend(out, back, front, alpha);
        alpha = alpha % 254 + 1;
        benchmark::ClobberMemory();
    }
}

void BM_FadeFromBlack(benchmark::State& state) {
    int32_t w = 0;
    int32_t h = 0;
    SetSize(state, w, h);
    const Raster32 front = BenchPicture(w, h, 2);
    Raster32 out(w, h);
    uint32_t alpha = 1;
    for (auto _ : state) {
        DrawFadedFromBlack(out, front, alpha);
        alpha = alpha % 254 + 1;
        benchmark::ClobberMemory();
    }
}

void BM_EllipseRegionCopy(benchmark::State& state) {
    int32_t w = 0;
    int32_t h = 0;
    SetSize(state, w, h);
    const Raster32 front = BenchPicture(w, h, 2);
    Raster32 out(w, h);
    for (auto _ : state) {
        // Built and copied every frame, as the ellipse family does.
        const Region region = Region::RoundRect({-w / 4, -h / 4, w + w / 4, h + h / 4}, w, h)
                                  .Intersected(Region::FromRect({0, 0, w, h}));
        CopyThroughRegion(out, front, region);
        benchmark::ClobberMemory();
    }
}

void BM_MemcpyFrame(benchmark::State& state) {
    int32_t w = 0;
    int32_t h = 0;
    SetSize(state, w, h);
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    std::vector<uint8_t> from(bytes, 1);
    std::vector<uint8_t> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

#define TESSAVIRO_SIZES                                                                                      \
    Args({1920, 1080})->Args({3840, 2160})->Args({480, 270})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_BlendPacked)->TESSAVIRO_SIZES;
BENCHMARK(BM_BlendPixelAlpha)->TESSAVIRO_SIZES;
BENCHMARK(BM_BlendPerChannel)->TESSAVIRO_SIZES;
BENCHMARK(BM_FadeFromBlack)->TESSAVIRO_SIZES;
BENCHMARK(BM_EllipseRegionCopy)->TESSAVIRO_SIZES;
BENCHMARK(BM_MemcpyFrame)->TESSAVIRO_SIZES;

} // namespace
} // namespace tessaviro

BENCHMARK_MAIN();
