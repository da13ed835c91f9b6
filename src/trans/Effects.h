#pragma once

// The 116 effects: their names as the effect list shows them, and which family
// routine plays each one with which sub-index.

#include "trans/Family.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tessaviro {

inline constexpr int32_t EffectCount = 116;

// Name of effect 1..EffectCount; empty for any other number.
std::string_view EffectName(int32_t effect);

// One row of the dispatch table: effects First..Last are played by Routine with the
// sub-index effect - SubIndexBase. A null routine plays as a plain copy (the engine's
// closing paint alone).
struct FamilyRow {
    int32_t First;
    int32_t Last;
    FamilyRoutine Routine;
    int32_t SubIndexBase;
};

struct FamilyCall {
    FamilyRoutine Routine = nullptr;
    int32_t SubIndex = 0;
};

// The routine and sub-index for effect 1..EffectCount; a null routine otherwise.
FamilyCall FamilyFor(int32_t effect);

} // namespace tessaviro
