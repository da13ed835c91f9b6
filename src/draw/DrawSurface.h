#pragma once

#include "base/Rect.h"

#include <cstdint>

namespace tessaviro {

class Raster32;

// A drawing target the transition engine and the slide composition paint on: the
// window surface of a display image, or a Raster32. Painting on a window surface is
// visible at once and is not kept anywhere else.
class DrawSurface {
public:
    virtual ~DrawSurface() = default;

    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;

    // Opaque copy of srcRect of source onto dstRect of this surface: source pixels
    // replace destination pixels, alpha is not applied. When the rectangles differ in
    // size, each destination pixel takes the nearest source pixel. An empty rectangle
    // paints nothing.
    virtual void CopyFrom(const Raster32& source, const Rect& srcRect, const Rect& dstRect) = 0;

    // Copies what this surface shows in rect onto target at (0, 0), one to one.
    virtual void ReadInto(const Rect& rect, Raster32& target) const = 0;

    // The raster this surface shows its pixels from, when it keeps one: a frame may be
    // composed straight into it and then shown with ShowCanvas, which spares the copy
    // that CopyFrom would make. nullptr when the surface keeps no pixels of its own.
    virtual Raster32* Canvas() { return nullptr; }
    // Shows what was written into Canvas() inside rect, as CopyFrom would have.
    virtual void ShowCanvas(const Rect& rect) { (void)rect; }
};

// The DrawSurface of a Raster32.
class RasterSurface final : public DrawSurface {
public:
    explicit RasterSurface(Raster32& raster) : raster_(&raster) {}

    int32_t Width() const override;
    int32_t Height() const override;
    void CopyFrom(const Raster32& source, const Rect& srcRect, const Rect& dstRect) override;
    void ReadInto(const Rect& rect, Raster32& target) const override;
    Raster32* Canvas() override { return raster_; }

    Raster32& Raster() const { return *raster_; }

private:
    Raster32* raster_;
};

} // namespace tessaviro
