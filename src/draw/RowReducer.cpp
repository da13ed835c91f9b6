/*
 * Reduces rows as they arrive. Taps works out, for each output column and each output row, two
 * neighbouring source indices and a weight from 0 to 256. PushRow reduces each incoming row
 * horizontally into one of two buffers chosen by the parity of its row index. EmitReadyRows then
 * blends the two buffers vertically for every output row whose second source row has arrived. Rows
 * must be pushed top to bottom, followed by Finish.
 */
#include "draw/RowReducer.h"

#include <algorithm>
#include <cmath>

namespace tessaviro {
namespace {

inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w, int shift) {
    const uint32_t ca = (a >> shift) & 0xFF;
    const uint32_t cb = (b >> shift) & 0xFF;
    // Weight 0 returns ca and 256 returns cb; the + 128 rounds the division by 256.
    return ((ca * (256 - w) + cb * w + 128) >> 8) << shift;
}

__attribute__((target_clones("avx2", "default"))) void LerpRows(uint32_t* out, const uint32_t* a,
                                                                const uint32_t* b, uint32_t w, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        // The result is made opaque: any alpha in the inputs is dropped.
        out[i] = 0xFF000000u | Lerp(a[i], b[i], w, 16) | Lerp(a[i], b[i], w, 8) | Lerp(a[i], b[i], w, 0);
    }
}

} // namespace

std::vector<RowReducer::Tap> RowReducer::Taps(int32_t source, int32_t target) {
    std::vector<Tap> taps(static_cast<size_t>(std::max(target, 0)));
    const double scale = static_cast<double>(source) / target;
    for (int32_t i = 0; i < target; ++i) {
        // Pixel centres line up: output centre i + 0.5 sits at source (i + 0.5) * scale.
        const double at = std::clamp((i + 0.5) * scale - 0.5, 0.0, static_cast<double>(source - 1));
        const auto first = static_cast<int32_t>(at);
        // At the last source pixel, at is clamped to source - 1, so second equals first and the
        // weight is 0.
        const int32_t second = std::min(first + 1, source - 1);
        taps[static_cast<size_t>(i)] = {first, second,
                                        static_cast<uint32_t>(std::lround((at - first) * 256))};
    }
    return taps;
}

RowReducer::RowReducer(int32_t sourceWidth, int32_t sourceHeight, Raster32& out)
    : sourceHeight_(sourceHeight), out_(out), columns_(Taps(sourceWidth, out.Width())),
      rows_(Taps(sourceHeight, out.Height())) {
    resampled_[0].resize(static_cast<size_t>(out.Width()));
    resampled_[1].resize(static_cast<size_t>(out.Width()));
}

void RowReducer::PushRow(const uint32_t* row) {
    // Rows beyond the declared source height are ignored.
    if (pushed_ >= sourceHeight_) {
        return;
    }
    // Row k overwrites row k - 2 in its parity buffer; only the two newest rows survive.
    uint32_t* target = resampled_[pushed_ & 1].data();
    for (size_t x = 0; x < columns_.size(); ++x) {
        const Tap& t = columns_[x];
        const uint32_t a = row[t.first];
        const uint32_t b = row[t.second];
        // Alpha is left out here; LerpRows adds it when the output row is written.
        target[x] = Lerp(a, b, t.weight, 16) | Lerp(a, b, t.weight, 8) | Lerp(a, b, t.weight, 0);
    }
    ++pushed_;
    EmitReadyRows();
}

void RowReducer::EmitReadyRows() {
    while (emitted_ < out_.Height()) {
        const Tap& t = rows_[static_cast<size_t>(emitted_)];
        // Stops until the lower source row of this output row has been pushed; a later PushRow
        // resumes from here.
        if (t.second >= pushed_) {
            return;
        }
        // Both rows are among the last two pushed: taps only move forward, by at most
        // two rows per output row.
        LerpRows(out_.Row(emitted_), resampled_[t.first & 1].data(), resampled_[t.second & 1].data(),
                 t.weight, out_.Width());
        ++emitted_;
    }
}

void RowReducer::Finish() {
    // Only rows not yet emitted are filled; rows already written stay as they are.
    for (; emitted_ < out_.Height(); ++emitted_) {
        std::fill_n(out_.Row(emitted_), out_.Width(), 0xFF000000u);
    }
}

} // namespace tessaviro
