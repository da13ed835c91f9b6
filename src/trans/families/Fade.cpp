// Effects 115 and 116: the whole screen changes in every frame by alpha blending - the
// old slide mixed into the new one, or darkened to black before the new one brightens
// out of black.

#include "draw/Blend.h"
#include "trans/families/Families.h"
#include "trans/families/ShapeGeometry.h"

#include <algorithm>

namespace tessaviro {

void DoFade(TTransThread& worker, int32_t subIndex) {
    const int32_t W = worker.Width;
    const int32_t H = worker.Height;
    if (W <= 0 || H <= 0 || (subIndex != 1 && subIndex != 2)) {
        return;
    }
    const bool crossfade = subIndex == 1;
    const int32_t d = std::max(765 / EffectiveStepSize(), 1);
    const Rect full{0, 0, W, H};

    // Pixel alpha takes part in the blend: a slide whose pixels carry alpha 0 must still
    // fade in fully, so both slides are made opaque first.
    SetOpaqueAlpha(worker.NewImage);
    if (!crossfade) {
        SetOpaqueAlpha(worker.OldImage);
    }
    // The loop never reaches 255; the engine's closing paint shows the new slide fully.
    for (int32_t v = d; v < 255 && !StopFlag; v += d) {
        worker.StartFrame();
        if (crossfade) {
            // The old slide drawn opaque, the new one blended over it at master alpha v.
            DrawBlendedPair(worker.WorkImage, worker.OldImage, worker.NewImage, static_cast<uint32_t>(v));
        } else if (v < 127) {
            // Black, with the old slide over it at master alpha 255 - 2v.
            DrawFadedFromBlack(worker.WorkImage, worker.OldImage, static_cast<uint32_t>(255 - 2 * v));
        } else {
            // Black, with the new slide over it at master alpha 2v - 254 (pure black at 127).
            DrawFadedFromBlack(worker.WorkImage, worker.NewImage,
                               static_cast<uint32_t>(std::min(255, 2 * v - 254)));
        }
        worker.PaintWork(full, full);
        worker.WaitFrame();
    }
}

} // namespace tessaviro
