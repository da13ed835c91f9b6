#pragma once

#include <QImage>
#include <cstdint>

#include "base/Rect.h"

namespace tessaviro {

class RasterSurface;

// An off-screen image of 32 bits per pixel: blue in bits 0-7, green 8-15, red 16-23,
// alpha 24-31 (255 opaque). A new raster is all zero. Backed by a QImage in
// Format_ARGB32, whose pixel words have exactly this layout, so Qt's painter can draw
// into it where that is the fastest exact way.
class Raster32 {
public:
    Raster32() = default;
    Raster32(int32_t width, int32_t height);

    // Gives the raster a new size; all pixels zero afterwards.
    void SetSize(int32_t width, int32_t height);

    int32_t Width() const { return image_.width(); }
    int32_t Height() const { return image_.height(); }
    bool IsEmpty() const { return image_.isNull(); }
    Rect Bounds() const { return {0, 0, Width(), Height()}; }

    uint32_t* Row(int32_t y) { return reinterpret_cast<uint32_t*>(image_.scanLine(y)); }
    const uint32_t* Row(int32_t y) const { return reinterpret_cast<const uint32_t*>(image_.constScanLine(y)); }
    uint32_t Pixel(int32_t x, int32_t y) const { return Row(y)[x]; }
    void SetPixel(int32_t x, int32_t y, uint32_t value) { Row(y)[x] = value; }

    void Fill(uint32_t value);

    // Opaque copy of srcRect of source onto dstRect of this raster. Sizes that differ
    // scale by nearest pixel; an empty rectangle copies nothing; both rectangles are
    // clipped to their rasters.
    void CopyFrom(const Raster32& source, const Rect& srcRect, const Rect& dstRect);

    RasterSurface Surface();

    QImage& Image() { return image_; }
    const QImage& Image() const { return image_; }

private:
    QImage image_;
};

// Packs 8-bit channels into a pixel word.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A stored colour 0x00BBGGRR (red in the low byte) as an opaque pixel word.
constexpr uint32_t PixelFromColorRef(uint32_t colorRef) {
    return Argb(255, colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

} // namespace tessaviro
