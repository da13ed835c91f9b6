#pragma once

#include "base/Rect.h"
#include "draw/Raster32.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessaviro {

// One decoded slide of the cache.
//
// Modern photos are many times larger than any screen, and a run keeps every slide
// it has shown, so an entry keeps only what the screen can show of its picture:
// scaled down (smoothly) to the size its sizing mode draws it at, or, for unscaled
// centred slides, the visible part at full resolution. The placement arithmetic
// still uses the picture's own size, so the slide lands in the same rectangle as
// if the whole picture were kept.
struct MemImage {
    bool Loaded = false;
    Raster32 Picture;
    // The mask as decoded (reduced like the picture); none when the item has none.
    // An empty raster is a mask that could not be read: it hides the picture.
    std::optional<Raster32> Mask;

    // The picture's own size, before any reduction.
    int32_t FullWidth = 0;
    int32_t FullHeight = 0;
    // When only a part is kept: the part's rectangle in the picture's own pixels
    // (kept one to one). Otherwise the whole picture (0, 0, FullWidth, FullHeight),
    // possibly reduced.
    Rect Kept;
    bool Cropped = false;

    // What the entry was prepared for; another slide size or mode decodes again.
    int32_t Mode = -1;
    int32_t SlideWidth = 0;
    int32_t SlideHeight = 0;

    void Release();
    int64_t Bytes() const;
};

// The decoded-slide cache: one entry per slide of the slide table, same index.
class TMemImageArray {
public:
    void Resize(size_t count) { entries_.assign(count, MemImage{}); }
    size_t Size() const { return entries_.size(); }
    MemImage& operator[](size_t index) { return entries_[index]; }
    const MemImage& operator[](size_t index) const { return entries_[index]; }

    // Releases the rasters of every loaded entry (at shutdown).
    void Release();
    // Pixel memory held by the cache.
    int64_t Bytes() const;

private:
    std::vector<MemImage> entries_;
};

} // namespace tessaviro
