#include "slideshow/MemImageCache.h"

#include "draw/PixelMemory.h"

#include <algorithm>
#include <unistd.h>

namespace tessaviro {
namespace {

// What the raster's pixels really take: a screen-sized one lies in whole 2 MB pages, so
// a 1620 x 1080 picture (7 MB of pixels) holds 8 MB, and counting only its pixels let
// a full cache hold an eighth more than its budget.
int64_t RasterBytes(const Raster32& raster) {
    return PixelMemory::Footprint(raster.Width(), raster.Height());
}

} // namespace

void MemImage::Release() {
    *this = MemImage{};
}

int64_t MemImage::Bytes() const {
    return RasterBytes(Picture) + (Mask ? RasterBytes(*Mask) : 0);
}

int64_t TMemImageArray::DefaultBudget() {
    constexpr int64_t Ceiling = int64_t{512} * 1024 * 1024;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return Ceiling;
    }
    return std::min(Ceiling, int64_t{pages} * pageSize / 8);
}

void TMemImageArray::MarkShown(int32_t index) {
    current_ = index;
    if (index >= 0 && static_cast<size_t>(index) < entries_.size()) {
        entries_[static_cast<size_t>(index)].LastShown = ++showings_;
    }
}

void TMemImageArray::Store(int32_t index, MemImage entry) {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) {
        return;
    }
    MemImage& slot = entries_[static_cast<size_t>(index)];
    entry.LastShown = slot.LastShown;
    slot = std::move(entry);
    Trim();
}

void TMemImageArray::Trim(int64_t room) {
    int64_t bytes = Bytes();
    const int64_t limit = room < Budget ? Budget - room : 0;
    while (bytes > limit) {
        MemImage* oldest = nullptr;
        for (size_t i = 0; i < entries_.size(); ++i) {
            MemImage& e = entries_[i];
            const auto index = static_cast<int32_t>(i);
            if (!e.Loaded || index == current_ || index == next_) {
                continue;
            }
            if (oldest == nullptr || e.LastShown < oldest->LastShown) {
                oldest = &e;
            }
        }
        if (oldest == nullptr) {
            return; // only the slides on screen and next are left
        }
        bytes -= oldest->Bytes();
        const uint64_t shown = oldest->LastShown;
        oldest->Release();
        oldest->LastShown = shown;
        ++evictions_;
    }
}

void TMemImageArray::Release() {
    for (MemImage& entry : entries_) {
        entry.Release();
    }
}

int64_t TMemImageArray::Bytes() const {
    int64_t total = 0;
    for (const MemImage& entry : entries_) {
        total += entry.Bytes();
    }
    return total;
}

} // namespace tessaviro
