#include "draw/Raster32.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "draw/DrawSurface.h"

namespace tessaviro {

Raster32::Raster32(int32_t width, int32_t height) { SetSize(width, height); }

void Raster32::SetSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        image_ = QImage();
        return;
    }
    image_ = QImage(width, height, QImage::Format_ARGB32);
    image_.fill(0u);
}

void Raster32::Fill(uint32_t value) {
    if (!image_.isNull()) {
        image_.fill(value);
    }
}

void Raster32::CopyFrom(const Raster32& source, const Rect& srcRect, const Rect& dstRect) {
    if (srcRect.IsEmpty() || dstRect.IsEmpty() || IsEmpty() || source.IsEmpty()) {
        return;
    }
    if (srcRect.Width() == dstRect.Width() && srcRect.Height() == dstRect.Height()) {
        // One to one: clip the destination to both rasters, then copy whole rows.
        const int32_t dx = srcRect.Left - dstRect.Left;
        const int32_t dy = srcRect.Top - dstRect.Top;
        const Rect clipped =
            dstRect.Intersected(Bounds()).Intersected(source.Bounds().Translated(-dx, -dy));
        if (clipped.IsEmpty()) {
            return;
        }
        const size_t bytes = static_cast<size_t>(clipped.Width()) * sizeof(uint32_t);
        for (int32_t y = clipped.Top; y < clipped.Bottom; ++y) {
            std::memmove(Row(y) + clipped.Left, source.Row(y + dy) + clipped.Left + dx, bytes);
        }
        return;
    }
    // Scaled by nearest pixel: destination pixel x takes source column
    // srcLeft + (x - dstLeft) * srcWidth / dstWidth, computed in 64 bits.
    const Rect clipped = dstRect.Intersected(Bounds());
    if (clipped.IsEmpty()) {
        return;
    }
    const int64_t sw = srcRect.Width();
    const int64_t sh = srcRect.Height();
    const int64_t dw = dstRect.Width();
    const int64_t dh = dstRect.Height();
    // The source column of every destination column, computed once rather than per
    // pixel (a division per pixel costs milliseconds on a full screen); -1 where it
    // falls off the source.
    std::vector<int32_t> columns(static_cast<size_t>(clipped.Width()));
    for (int32_t x = clipped.Left; x < clipped.Right; ++x) {
        const int64_t sx = srcRect.Left + (int64_t{x - dstRect.Left} * sw) / dw;
        const bool inside = sx >= 0 && sx < source.Width();
        columns[static_cast<size_t>(x - clipped.Left)] = inside ? static_cast<int32_t>(sx) : -1;
    }
    // Two common shapes get a plain fill or copy: one source column stretched across
    // (a smeared line), and a row copied one to one but stretched vertically.
    bool oneColumn = columns[0] >= 0;
    bool oneToOne = columns[0] >= 0;
    for (size_t i = 1; i < columns.size(); ++i) {
        oneColumn = oneColumn && columns[i] == columns[0];
        oneToOne = oneToOne && columns[i] == columns[0] + static_cast<int32_t>(i);
    }
    for (int32_t y = clipped.Top; y < clipped.Bottom; ++y) {
        const int64_t sy = srcRect.Top + (int64_t{y - dstRect.Top} * sh) / dh;
        if (sy < 0 || sy >= source.Height()) {
            continue;
        }
        const uint32_t* in = source.Row(static_cast<int32_t>(sy));
        uint32_t* out = Row(y) + clipped.Left;
        if (oneColumn) {
            std::fill(out, out + columns.size(), in[columns[0]]);
            continue;
        }
        if (oneToOne) {
            std::memmove(out, in + columns[0], columns.size() * sizeof(uint32_t));
            continue;
        }
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i] >= 0) {
                out[i] = in[columns[i]];
            }
        }
    }
}

RasterSurface Raster32::Surface() { return RasterSurface(*this); }

int32_t RasterSurface::Width() const { return raster_->Width(); }
int32_t RasterSurface::Height() const { return raster_->Height(); }

void RasterSurface::CopyFrom(const Raster32& source, const Rect& srcRect, const Rect& dstRect) {
    raster_->CopyFrom(source, srcRect, dstRect);
}

void RasterSurface::ReadInto(const Rect& rect, Raster32& target) const {
    target.CopyFrom(*raster_, rect, {0, 0, rect.Width(), rect.Height()});
}

} // namespace tessaviro
