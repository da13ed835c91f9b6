#include "slideshow/MemImageCache.h"

namespace tessaviro {
namespace {

int64_t RasterBytes(const Raster32& raster) {
    return int64_t{raster.Width()} * raster.Height() * 4;
}

} // namespace

void MemImage::Release() {
    *this = MemImage{};
}

int64_t MemImage::Bytes() const {
    return RasterBytes(Picture) + (Mask ? RasterBytes(*Mask) : 0);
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
