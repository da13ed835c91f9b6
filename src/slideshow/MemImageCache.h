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

    // When the slide was last shown (a count of showings), for the choice of what to
    // release first; 0 for never.
    uint64_t LastShown = 0;

    void Release();
    // The memory the entry's rasters hold (their pages, not only their pixels).
    int64_t Bytes() const;
};

// The decoded-slide cache: one entry per slide of the slide table, same index.
//
// Its pixel memory stays within a budget: a saver of a few hundred photos would
// otherwise hold gigabytes by the end of its first round. When an entry is stored and
// the cache is over budget, the entries shown least recently are released first, never
// the slide on screen nor the one prepared to follow it. A released entry is decoded
// again when its slide comes round, to the same pixels, so the screen never tells.
class TMemImageArray {
public:
    // 512 MB, or an eighth of the physical memory when that is less.
    static int64_t DefaultBudget();

    void Resize(size_t count) { entries_.assign(count, MemImage{}); }
    size_t Size() const { return entries_.size(); }
    MemImage& operator[](size_t index) { return entries_[index]; }
    const MemImage& operator[](size_t index) const { return entries_[index]; }

    // The memory the entries' rasters may hold together.
    int64_t Budget = DefaultBudget();

    // Slide index is on screen now: it becomes the most recently shown, and is kept.
    void MarkShown(int32_t index);
    // Slide index follows the one on screen (or -1): it is kept too.
    void MarkNext(int32_t index) { next_ = index; }
    // Puts a loaded entry in place, then releases what the budget asks for.
    void Store(int32_t index, MemImage entry);
    // Releases entries shown least recently, never the current or the next slide's,
    // until the cache is within its budget with room bytes to spare (or only those two
    // are left). The room is for a picture on its way in, decoded while the others stay.
    void Trim(int64_t room = 0);

    // Releases the rasters of every loaded entry (at shutdown).
    void Release();
    // Memory held by the cache's rasters.
    int64_t Bytes() const;
    // How many entries the budget has released so far.
    int64_t Evictions() const { return evictions_; }

private:
    std::vector<MemImage> entries_;
    uint64_t showings_ = 0;
    int32_t current_ = -1;
    int32_t next_ = -1;
    int64_t evictions_ = 0;
};

} // namespace tessaviro
