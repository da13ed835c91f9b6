/*
 * Computes the media panel's screen rectangle from the sizing mode: stretch takes the whole
 * screen, fit scales with FitRect, and centred or random keep the natural size.
 */
#include "slideshow/PanelPlacement.h"

#include "draw/Placement.h"

namespace tessaviro {

Rect PlaceDisplayPanel(int32_t mode, const Rect& r, int32_t Ws, int32_t Hs, RandomSource& random) {
    if (mode == 1) {
        return {0, 0, Ws, Hs};
    }
    const bool fits = Ws >= r.Right - r.Left && Hs >= r.Bottom - r.Top;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    // A medium larger than the screen in either dimension is fitted whatever the mode. In mode 3
    // the fitted rectangle is then moved to a random position.
    if (mode == 0 || !fits) {
        // FitRect gets the inclusive size, so r = {0, 0, 640, 480} asks for 641 x 481.
        const Rect f = FitRect(Ws, Hs, r.Right - r.Left + 1, r.Bottom - r.Top + 1);
        left = f.Left;
        width = f.Right - f.Left + 1;
        top = f.Top;
        height = f.Bottom - f.Top + 1;
        if (mode != 0 && mode != 2) {
            left = random.Below(Ws - width);
            top = random.Below(Hs - height);
        }
    } else if (mode == 2) {
        width = r.Right + 1;
        height = r.Bottom + 1;
        top = Hs / 2 - height / 2;
        left = Ws / 2 - width / 2;
    } else {
        // Drawn top first here, left first above: one seed, one placement.
        width = r.Right + 1;
        height = r.Bottom + 1;
        top = random.Below(Hs - height);
        left = random.Below(Ws - width);
    }
    return {left, top, left + width, top + height};
}

} // namespace tessaviro
