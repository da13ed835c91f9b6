// Effects 115 and 116: the whole screen changes in every frame by alpha blending - the
// old slide mixed into the new one, or darkened to black before the new one brightens
// out of black.

#include "draw/Blend.h"
#include "trans/RowHelper.h"
#include "trans/families/Families.h"
#include "trans/families/ShapeGeometry.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tessaviro {

void DoFade(TTransThread& worker, int32_t subIndex) {
    const int32_t W = worker.Width;
    const int32_t H = worker.Height;
    if (W <= 0 || H <= 0 || (subIndex != 1 && subIndex != 2)) {
        return;
    }
    const bool crossfade = subIndex == 1;
    const int32_t d = std::max(765 / worker.StepSize, 1);

    // Pixel alpha takes part in the blend: a slide whose pixels carry alpha 0 must still
    // fade in fully, so both slides are made opaque first. The blends can then take
    // the opaque rows' path without looking.
    SetOpaqueAlpha(worker.NewImage);
    if (!crossfade) {
        SetOpaqueAlpha(worker.OldImage);
    }
    const ConstPixelRows oldRows = std::as_const(worker.OldImage).Rows();
    const ConstPixelRows newRows = std::as_const(worker.NewImage).Rows();
    // Every frame reads and writes the whole screen: from full HD up that is more than
    // one core can blend at the speed of memory.
    const std::unique_ptr<RowHelper> helper = RowHelper::ForFrame(W, H, worker.RowSplitMinPixels);

    // The loop never reaches 255; the engine's closing paint shows the new slide fully.
    for (int32_t v = d; v < 255 && !worker.Stopped(); v += d) {
        worker.StartFrame();
        const auto level = static_cast<uint32_t>(v);
        worker.ComposeAndPaint([&](const PixelRows& frame) {
            const RowHelper::Band band = [&](int32_t first, int32_t end) {
                if (crossfade) {
                    // The old slide drawn opaque, the new one blended over it at master alpha v.
                    BlendOpaqueRows(frame, oldRows, newRows, level, first, end);
                } else if (v < 127) {
                    // Black, with the old slide over it at master alpha 255 - 2v.
                    FadeOpaqueRows(frame, oldRows, 255 - 2 * level, first, end);
                } else {
                    // Black, with the new slide over it at master alpha 2v - 254 (pure black at 127).
                    FadeOpaqueRows(frame, newRows, std::min(255u, 2 * level - 254), first, end);
                }
            };
            if (helper) {
                helper->Run(H, band);
            } else {
                band(0, H);
            }
        });
        worker.WaitFrame();
    }
}

} // namespace tessaviro
