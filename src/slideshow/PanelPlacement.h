#pragma once

#include "base/Random.h"
#include "base/Rect.h"

#include <cstdint>

namespace tessaviro {

// The rectangle of the display panel a Flash movie or video clip plays in, on a
// Ws x Hs screen. r is the medium's natural rectangle (its width and height in Right
// and Bottom); mode the item's sizing mode (0 fit, 1 stretch, 2 centred, 3 random; any
// other number counts as 3). The panel is one pixel wider and higher than the
// medium's natural or fitted size. Mode 3 draws its position from random; a medium
// as large as the screen lands on that screen edge.
Rect PlaceDisplayPanel(int32_t mode, const Rect& r, int32_t Ws, int32_t Hs, RandomSource& random);

} // namespace tessaviro
