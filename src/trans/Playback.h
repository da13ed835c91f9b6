#pragma once

// Plays one transition to its end from the calling (main) thread, serving the worker's
// paints from a local event loop: for tools, tests and benchmarks, which have no
// window to keep an event loop running.

#include "trans/TransitionEngine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessaviro {

// One paint as the engine performed it. Frame 0 is the closing paint.
struct PaintRecord {
    int32_t Frame = 0;
    PaintSource Source = PaintSource::New;
    Rect Src;
    Rect Dst;
};

// Called on the main thread just before each paint is performed. It may stop the
// transition (engine.Stop), but must not abandon it (engine.Abandon): the end it waits
// for would never come.
using PaintHook = std::function<void(const PaintRecord&)>;

// Starts the transition on engine and returns once it has ended (for effect 0 at
// once), with the number of frames the effect played (also those that painted
// nothing). The engine's paint observer is taken for the time and removed after.
// Needs a QCoreApplication. hook may be empty.
int32_t PlayTransition(TransitionEngine& engine, DrawSurface& surface, const Raster32& slide, int32_t effect,
                       int32_t frameTime, int32_t stepSize, const PaintHook& hook = {});

// The same, returning every paint in order.
std::vector<PaintRecord> RecordTransition(TransitionEngine& engine, DrawSurface& surface,
                                          const Raster32& slide, int32_t effect, int32_t frameTime,
                                          int32_t stepSize);

// The name of a paint source as the trace writes it: "new", "old" or "work".
const char* PaintSourceName(PaintSource source);

// One trace line, without the newline:
// {"frame": F, "op": "new", "src": [L,T,R,B], "dst": [L,T,R,B]}, F being "final" for
// the closing paint. Empty when the paint shows nothing (an empty rectangle).
std::string TraceLine(const PaintRecord& paint);

} // namespace tessaviro
