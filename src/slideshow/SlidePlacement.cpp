/*
 * Reduces a slide item's sizing setting to one of four modes and computes where a picture of pw x
 * ph lands on an SW x SH slide. PlacementBase gives the final rectangle for fit, stretch and
 * centre, and only a size at the origin for random mode. PlacementRect then shifts that size by
 * two draws, x before y.
 */
#include "slideshow/SlidePlacement.h"

#include "base/Random.h"
#include "draw/Placement.h"

namespace tessaviro {

int32_t EffectiveSizingMode(int32_t itemSizingMode, int32_t stretchSetting) {
    const int32_t mode = itemSizingMode != -1 ? itemSizingMode : stretchSetting;
    return mode == SizingFit || mode == SizingStretch || mode == SizingCentre ? mode : SizingRandom;
}

Rect PlacementBase(int32_t mode, int32_t SW, int32_t SH, int32_t pw, int32_t ph) {
    if (pw <= 0 || ph <= 0) {
        return {0, 0, SW, SH};
    }
    switch (mode) {
    case SizingStretch:
        return {0, 0, SW, SH};
    case SizingFit:
        // Truncating, and halving each side on its own: the scaled side comes out even.
        if (static_cast<double>(SW) / pw > static_cast<double>(SH) / ph) {
            // For a 100 x 200 picture on 800 x 600 the height limits (8 > 3): nw = 100 * 600 / 200
            // = 300, giving {250, 0, 550, 600}. The 64-bit product keeps pw * SH from overflowing.
            const auto nw = static_cast<int32_t>(int64_t{pw} * SH / ph);
            return {SW / 2 - nw / 2, 0, SW / 2 + nw / 2, SH};
        } else {
            const auto nh = static_cast<int32_t>(int64_t{ph} * SW / pw);
            return {0, SH / 2 - nh / 2, SW, SH / 2 + nh / 2};
        }
    case SizingCentre: {
        const int32_t dx = (SW - pw) / 2;
        const int32_t dy = (SH - ph) / 2;
        return {dx, dy, dx + pw, dy + ph};
    }
    // Random mode and any other number: a picture that fits whole keeps its own size, while a
    // larger one takes FitRect's size. Only the size survives, placed at (0, 0).
    default: {
        const Rect start =
            ph <= SH && pw <= SW ? PlacementBase(SizingCentre, SW, SH, pw, ph) : FitRect(SW, SH, pw, ph);
        return {0, 0, start.Width(), start.Height()};
    }
    }
}

Rect PlacementRect(int32_t mode, int32_t SW, int32_t SH, int32_t pw, int32_t ph, RandomSource& random) {
    const Rect base = PlacementBase(mode, SW, SH, pw, ph);
    if (mode == SizingFit || mode == SizingStretch || mode == SizingCentre || pw <= 0 || ph <= 0) {
        return base;
    }
    const int32_t x = random.Below(SW - base.Width());
    const int32_t y = random.Below(SH - base.Height());
    return base.Translated(x, y);
}

} // namespace tessaviro
