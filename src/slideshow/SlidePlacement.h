#pragma once

#include "base/Random.h"
#include "base/Rect.h"

#include <cstdint>

namespace tessaviro {

// Sizing modes of picture slides.
enum SizingModes : int32_t { SizingFit = 0, SizingStretch = 1, SizingCentre = 2, SizingRandom = 3 };

// The mode an item is shown in: its own when not -1, else the Stretch setting; any
// number other than 0, 1 and 2 counts as 3.
int32_t EffectiveSizingMode(int32_t itemSizingMode, int32_t stretchSetting);

// The placement rectangle before the random position of mode 3 is drawn: for mode 3
// the rectangle at (0, 0) of the size it will have. SW x SH is the slide, pw x ph the
// picture's own size.
Rect PlacementBase(int32_t mode, int32_t SW, int32_t SH, int32_t pw, int32_t ph);

// The placement rectangle R of the picture on the slide. Mode 3 draws x and then y
// from the shared generator.
Rect PlacementRect(int32_t mode, int32_t SW, int32_t SH, int32_t pw, int32_t ph, RandomSource& random);

} // namespace tessaviro
