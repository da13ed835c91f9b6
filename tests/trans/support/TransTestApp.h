#pragma once

// Shared by the transition tests: the engine's paints are performed by the main
// thread's event loop, so the tests need an application object.

#include "draw/Raster32.h"
#include "trans/Playback.h"
#include "trans/TransitionEngine.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace tessaviro {
// Shows rectangles as (L, T, R, B) in test failures.
void PrintTo(const Rect& r, std::ostream* out);
} // namespace tessaviro

namespace tessaviro::transtest {

// Creates the process's application object on first use (none if one exists already).
void EnsureApplication();

// Destroys the application object EnsureApplication made; false when there is none of
// its making. EnsureApplication makes a new one.
bool EndApplication();

// A W x H raster filled with value.
Raster32 Filled(int32_t w, int32_t h, uint32_t value);

// A W x H raster whose every pixel differs from its neighbours (value from x, y and salt),
// so that a misplaced copy shows.
Raster32 Patterned(int32_t w, int32_t h, uint32_t salt);

// The paints of effect on a W x H slide with the given step size and frame time 0, as
// the trace shows them: in order, without the paints of empty rectangles. Played on an
// engine of its own, as is PlayedFrames.
std::vector<PaintRecord> TraceEffect(int32_t effect, int32_t w, int32_t h, int32_t step);

// The number of frames effect plays (also those that paint nothing).
int32_t PlayedFrames(int32_t effect, int32_t w, int32_t h, int32_t step);

// The paints of one frame (0: the closing paint).
std::vector<PaintRecord> FramePaints(const std::vector<PaintRecord>& trace, int32_t frame);

// The highest frame number in a trace.
int32_t FrameCount(const std::vector<PaintRecord>& trace);

} // namespace tessaviro::transtest
