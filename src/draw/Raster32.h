#pragma once

#include "base/Rect.h"

#include <QImage>
#include <cstdint>

namespace tessaviro {

class RasterSurface;

// A raster's pixel rows as plain memory. Loops on another thread work on these rather
// than on the raster: taking them detaches the raster's pixels on the calling thread,
// so the loops never touch the (implicitly shared) image object itself.
struct PixelRows {
    uint8_t* Bits = nullptr;
    int64_t Stride = 0; // bytes from one row to the next
    int32_t Width = 0;
    int32_t Height = 0;
    uint32_t* Row(int32_t y) const { return reinterpret_cast<uint32_t*>(Bits + y * Stride); }
};

// The same for reading only.
struct ConstPixelRows {
    const uint8_t* Bits = nullptr;
    int64_t Stride = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    const uint32_t* Row(int32_t y) const { return reinterpret_cast<const uint32_t*>(Bits + y * Stride); }
};

// An off-screen image of 32 bits per pixel: blue in bits 0-7, green 8-15, red 16-23,
// alpha 24-31 (255 opaque). A new raster is all zero. Backed by a QImage in
// Format_ARGB32, whose pixel words have exactly this layout, so Qt's painter can draw
// into it where that is the fastest exact way.
class Raster32 {
public:
    Raster32() = default;
    Raster32(int32_t width, int32_t height);

    // Gives the raster a new size; all pixels zero afterwards. Empty when the size is
    // not positive or there is no memory for it.
    void SetSize(int32_t width, int32_t height);
    // A raster of its own with the same size and pixels.
    Raster32 Copy() const;

    int32_t Width() const { return image_.width(); }
    int32_t Height() const { return image_.height(); }
    bool IsEmpty() const { return image_.isNull(); }
    Rect Bounds() const { return {0, 0, Width(), Height()}; }

    uint32_t* Row(int32_t y) { return reinterpret_cast<uint32_t*>(image_.scanLine(y)); }
    const uint32_t* Row(int32_t y) const {
        return reinterpret_cast<const uint32_t*>(image_.constScanLine(y));
    }
    uint32_t Pixel(int32_t x, int32_t y) const { return Row(y)[x]; }
    void SetPixel(int32_t x, int32_t y, uint32_t value) { Row(y)[x] = value; }

    void Fill(uint32_t value);

    // The rows as plain memory (see PixelRows); empty for an empty raster.
    PixelRows Rows();
    ConstPixelRows Rows() const;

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

// The copy of Raster32::CopyFrom on plain rows (opaque; nearest pixel when the
// rectangles differ in size; both clipped), for loops that must not touch a raster.
void CopyRect(const PixelRows& target, const ConstPixelRows& source, const Rect& srcRect,
              const Rect& dstRect);

// Packs 8-bit channels into a pixel word.
constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A stored colour 0x00BBGGRR (red in the low byte) as an opaque pixel word.
constexpr uint32_t PixelFromColorRef(uint32_t colorRef) {
    return Argb(255, colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

} // namespace tessaviro
