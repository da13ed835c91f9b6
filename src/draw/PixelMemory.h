#pragma once

#include <QImage>
#include <cstdint>

namespace tessaviro {

// Pixel memory for screen-sized rasters.
//
// Fresh memory is dear: the first touch of every page costs a page fault, and in a
// virtual machine a fault costs tens of microseconds, so a 1920 x 1080 raster's two
// thousand 4 KB pages can cost more than everything done with the raster afterwards.
// Large rasters therefore take their pixels from mappings of their own in 2 MB pages
// (transparent huge pages, on request), and a released mapping is kept for the next
// raster of about its size: a transition, a slide and a decode each want a few such
// rasters, over and over. The pool keeps a few rasters' worth; beyond that, released
// memory goes back to the system at once.
namespace PixelMemory {

// Rasters of at least this many bytes take their pixels from here.
inline constexpr int64_t MinBytes = int64_t{2} << 20;

// A Format_ARGB32 image of width x height over pooled memory; all zero when zero is
// set, else with whatever the memory held. Null when there is no memory.
QImage Image(int32_t width, int32_t height, bool zero);

// The memory a raster of width x height holds: its pixels, rounded up to whole 2 MB
// pages when it takes them from here.
int64_t Footprint(int32_t width, int32_t height);

// Bytes kept for reuse right now.
int64_t PooledBytes();

} // namespace PixelMemory
} // namespace tessaviro
