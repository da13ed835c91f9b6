#pragma once

// Shared by the transition tests: the engine's paints are performed by the main
// thread's event loop, so the tests need an application object.

#include "draw/Raster32.h"

#include <cstdint>

namespace tessaviro::transtest {

// Creates the process's application object on first use (none if one exists already).
void EnsureApplication();

// A W x H raster filled with value.
Raster32 Filled(int32_t w, int32_t h, uint32_t value);

// A W x H raster whose every pixel differs from its neighbours (value from x, y and salt),
// so that a misplaced copy shows.
Raster32 Patterned(int32_t w, int32_t h, uint32_t salt);

} // namespace tessaviro::transtest
