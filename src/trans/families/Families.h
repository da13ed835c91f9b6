#pragma once

// Every effect family routine. The dispatch table in Effects.cpp names each of them
// once.

#include "trans/Family.h"

#include <cstdint>

namespace tessaviro {

void DoSlide(TTransThread& worker, int32_t subIndex);        // 1-22, sub-index 1-22
void DoUnfold(TTransThread& worker, int32_t subIndex);       // 23-64, sub-index 1-42
void DoLineDrop(TTransThread& worker, int32_t subIndex);     // 65-68, sub-index 1-4
void DoBoxOut(TTransThread& worker, int32_t subIndex);       // 69, no sub-index (0)
void DoBoxIn(TTransThread& worker, int32_t subIndex);        // 70, no sub-index (0)
void DoEllipse(TTransThread& worker, int32_t subIndex);      // 71-76, sub-index 1-6
void DoDiagonal(TTransThread& worker, int32_t subIndex);     // 77-95, sub-index 1-19
void DoRandomShapes(TTransThread& worker, int32_t subIndex); // 96-100, sub-index 1-5
void DoInsideOut(TTransThread& worker, int32_t subIndex);    // 101-102, sub-index 1-2
void DoZoom(TTransThread& worker, int32_t subIndex);         // 103-114, sub-index 1-12
void DoFade(TTransThread& worker, int32_t subIndex);         // 115-116, sub-index 1-2

} // namespace tessaviro
