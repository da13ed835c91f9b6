#include "draw/Raster32.h"

#include "draw/DrawSurface.h"
#include "draw/PixelMemory.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <immintrin.h>
#include <memory>
#include <span>
#include <vector>

namespace tessaviro {
namespace {

// The nearest source coordinate of every destination coordinate in [from, to):
// srcStart + (d - dstStart) * srcSize / dstSize, counted up step by step rather
// than divided out for each one.
std::vector<int32_t> NearestSources(int32_t srcStart, int32_t srcSize, int32_t dstStart, int32_t dstSize,
                                    int32_t from, int32_t to) {
    std::vector<int32_t> sources(static_cast<size_t>(std::max(to - from, 0)));
    const int64_t numerator = int64_t{from - dstStart} * srcSize;
    int64_t whole = numerator / dstSize;
    int64_t rest = numerator % dstSize;
    const int64_t wholeStep = srcSize / dstSize;
    const int64_t restStep = srcSize % dstSize;
    for (int32_t& source : sources) {
        source = static_cast<int32_t>(std::clamp<int64_t>(srcStart + whole, -1, INT32_MAX));
        whole += wholeStep;
        rest += restStep;
        if (rest >= dstSize) {
            rest -= dstSize;
            ++whole;
        }
    }
    return sources;
}

// Copies one row scaled by nearest pixel through a table of source columns, all of
// them inside the source row. With AVX2, a block of 8 destination pixels whose sources
// lie within 16 neighbouring pixels (a scale down to half, or any enlargement) takes
// two loads and two permutes; within 32 (down to a quarter), four of each; sparser
// blocks go pixel by pixel.
class RowScaler {
public:
    RowScaler(std::span<const int32_t> columns, int32_t sourceWidth) : columns_(columns) {
        // Two common shapes need no table: one source column smeared across (a thin
        // line stretched), and a row copied one to one but stretched vertically.
        if (columns_.front() == columns_.back()) {
            shape_ = Shape::OneColumn;
            return;
        }
        if (columns_.back() - columns_.front() == static_cast<int32_t>(columns_.size()) - 1) {
            shape_ = Shape::OneToOne;
            return;
        }
        offsets_.resize(columns.size());
        loads_.resize(columns.size() / 8);
        for (size_t b = 0; b < loads_.size(); ++b) {
            const int32_t base = columns_[b * 8];
            for (size_t k = 0; k < 8; ++k) {
                offsets_[b * 8 + k] = columns_[b * 8 + k] - base;
            }
            const int32_t span = columns_[b * 8 + 7] - base + 1;
            loads_[b] = span <= 16 && base + 16 <= sourceWidth   ? 2
                        : span <= 32 && base + 32 <= sourceWidth ? 4
                                                                 : 0;
        }
    }

    size_t Count() const { return columns_.size(); }

    void Scale(uint32_t* out, const uint32_t* in) const {
        if (shape_ == Shape::OneColumn) {
            std::fill(out, out + columns_.size(), in[columns_.front()]);
            return;
        }
        if (shape_ == Shape::OneToOne) {
            std::memmove(out, in + columns_.front(), columns_.size() * sizeof(uint32_t));
            return;
        }
        size_t done = HaveAvx2() ? ScaleBlocks(out, in) : 0;
        const int32_t* columns = columns_.data();
        for (; done < columns_.size(); ++done) {
            out[done] = in[columns[done]];
        }
    }

private:
    static bool HaveAvx2() {
        static const bool have = __builtin_cpu_supports("avx2");
        return have;
    }

    // Returns how many pixels it did (whole blocks).
    __attribute__((target("avx2"))) size_t ScaleBlocks(uint32_t* out, const uint32_t* in) const {
        // Locals, so the stores below cannot make the compiler fetch them again.
        const int32_t* columns = columns_.data();
        const int32_t* offsets = offsets_.data();
        const int32_t* loads = loads_.data();
        const size_t blocks = loads_.size();
        const __m256i seven = _mm256_set1_epi32(7);
        const __m256i fifteen = _mm256_set1_epi32(15);
        const __m256i twentyThree = _mm256_set1_epi32(23);
        for (size_t b = 0; b < blocks; ++b) {
            uint32_t* to = out + b * 8;
            const int32_t* column = columns + b * 8;
            if (loads[b] == 0) {
                for (size_t k = 0; k < 8; ++k) {
                    to[k] = in[column[k]];
                }
                continue;
            }
            const auto* from = reinterpret_cast<const __m256i*>(in + column[0]);
            const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + b * 8));
            // vpermd reads the low three bits of each offset: the load it picks from
            // comes from the bits above.
            __m256i pixels = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(_mm256_loadu_si256(from), at),
                                                _mm256_permutevar8x32_epi32(_mm256_loadu_si256(from + 1), at),
                                                _mm256_cmpgt_epi32(at, seven));
            if (loads[b] == 4) {
                const __m256i far =
                    _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(_mm256_loadu_si256(from + 2), at),
                                       _mm256_permutevar8x32_epi32(_mm256_loadu_si256(from + 3), at),
                                       _mm256_cmpgt_epi32(at, twentyThree));
                pixels = _mm256_blendv_epi8(pixels, far, _mm256_cmpgt_epi32(at, fifteen));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), pixels);
        }
        return blocks * 8;
    }

    enum class Shape { OneColumn, OneToOne, Table };
    std::span<const int32_t> columns_;
    Shape shape_ = Shape::Table;
    std::vector<int32_t> offsets_; // each column's distance from the first of its block
    std::vector<int32_t> loads_;   // per block: 2 or 4 vector loads, or 0 for pixel by pixel
};

} // namespace

Raster32::Raster32(int32_t width, int32_t height) {
    SetSize(width, height);
}

void Raster32::SetSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        image_ = QImage();
        return;
    }
    image_ = QImage(); // the old pixels go first, so the two never need memory at once
    if (int64_t{width} * height * 4 >= PixelMemory::MinBytes) {
        image_ = PixelMemory::Image(width, height, true);
        return;
    }
    image_ = QImage(width, height, QImage::Format_ARGB32);
    image_.fill(0u);
}

Raster32 Raster32::Copy() const {
    Raster32 copy;
    if (IsEmpty()) {
        return copy;
    }
    // Every pixel is written below: no need for the memory to be cleared first.
    if (int64_t{Width()} * Height() * 4 >= PixelMemory::MinBytes) {
        copy.image_ = PixelMemory::Image(Width(), Height(), false);
    } else {
        copy.image_ = QImage(Width(), Height(), QImage::Format_ARGB32);
    }
    if (copy.IsEmpty()) {
        return copy;
    }
    const size_t bytes = static_cast<size_t>(Width()) * sizeof(uint32_t);
    for (int32_t y = 0; y < copy.Height(); ++y) {
        std::memcpy(copy.Row(y), Row(y), bytes);
    }
    return copy;
}

void Raster32::Fill(uint32_t value) {
    if (!image_.isNull()) {
        image_.fill(value);
    }
}

PixelRows Raster32::Rows() {
    if (IsEmpty()) {
        return {};
    }
    return {image_.bits(), image_.bytesPerLine(), Width(), Height()};
}

ConstPixelRows Raster32::Rows() const {
    if (IsEmpty()) {
        return {};
    }
    return {image_.constBits(), image_.bytesPerLine(), Width(), Height()};
}

void Raster32::CopyFrom(const Raster32& source, const Rect& srcRect, const Rect& dstRect) {
    if (srcRect.IsEmpty() || dstRect.IsEmpty() || IsEmpty() || source.IsEmpty()) {
        return;
    }
    CopyRect(Rows(), source.Rows(), srcRect, dstRect);
}

void CopyRect(const PixelRows& target, const ConstPixelRows& source, const Rect& srcRect,
              const Rect& dstRect) {
    const Rect targetBounds{0, 0, target.Width, target.Height};
    const Rect sourceBounds{0, 0, source.Width, source.Height};
    if (srcRect.IsEmpty() || dstRect.IsEmpty() || targetBounds.IsEmpty() || sourceBounds.IsEmpty()) {
        return;
    }
    if (srcRect.Width() == dstRect.Width() && srcRect.Height() == dstRect.Height()) {
        // One to one: clip the destination to both rasters, then copy whole rows.
        const int32_t dx = srcRect.Left - dstRect.Left;
        const int32_t dy = srcRect.Top - dstRect.Top;
        const Rect clipped = dstRect.Intersected(targetBounds).Intersected(sourceBounds.Translated(-dx, -dy));
        if (clipped.IsEmpty()) {
            return;
        }
        const size_t bytes = static_cast<size_t>(clipped.Width()) * sizeof(uint32_t);
        for (int32_t y = clipped.Top; y < clipped.Bottom; ++y) {
            std::memmove(target.Row(y) + clipped.Left, source.Row(y + dy) + clipped.Left + dx, bytes);
        }
        return;
    }
    // Scaled by nearest pixel: destination pixel x takes source column
    // srcLeft + (x - dstLeft) * srcWidth / dstWidth, and likewise for rows.
    const Rect clipped = dstRect.Intersected(targetBounds);
    if (clipped.IsEmpty()) {
        return;
    }
    const std::vector<int32_t> columns = NearestSources(srcRect.Left, srcRect.Width(), dstRect.Left,
                                                        dstRect.Width(), clipped.Left, clipped.Right);
    const std::vector<int32_t> rows = NearestSources(srcRect.Top, srcRect.Height(), dstRect.Top,
                                                     dstRect.Height(), clipped.Top, clipped.Bottom);
    // Sources are non-decreasing, so the columns that land inside the source are one
    // run; those outside it leave their destination pixels as they are.
    const auto firstInside = std::lower_bound(columns.begin(), columns.end(), 0);
    const auto endInside = std::lower_bound(firstInside, columns.end(), source.Width);
    if (firstInside == endInside) {
        return;
    }
    const int32_t outLeft = clipped.Left + static_cast<int32_t>(firstInside - columns.begin());
    const RowScaler scaler({firstInside, endInside}, source.Width);
    // A source row drawn taller than it is repeats the row above, unless the copy
    // reads the rows it writes.
    const bool reuseRows = target.Bits != source.Bits;
    int32_t previousSource = -1;
    uint32_t* previousOut = nullptr;
    for (int32_t y = clipped.Top; y < clipped.Bottom; ++y) {
        const int32_t sy = rows[static_cast<size_t>(y - clipped.Top)];
        if (sy < 0 || sy >= source.Height) {
            continue;
        }
        uint32_t* out = target.Row(y) + outLeft;
        if (sy == previousSource && reuseRows) {
            std::memcpy(out, previousOut, scaler.Count() * sizeof(uint32_t));
        } else {
            scaler.Scale(out, source.Row(sy));
        }
        previousSource = sy;
        previousOut = out;
    }
}

RasterSurface Raster32::Surface() {
    return RasterSurface(*this);
}

int32_t RasterSurface::Width() const {
    return raster_->Width();
}
int32_t RasterSurface::Height() const {
    return raster_->Height();
}

void RasterSurface::CopyFrom(const Raster32& source, const Rect& srcRect, const Rect& dstRect) {
    raster_->CopyFrom(source, srcRect, dstRect);
}

void RasterSurface::ReadInto(const Rect& rect, Raster32& target) const {
    target.CopyFrom(*raster_, rect, {0, 0, rect.Width(), rect.Height()});
}

} // namespace tessaviro
