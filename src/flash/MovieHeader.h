#pragma once

#include "base/Result.h"

#include <array>
#include <cstdint>
#include <string>

namespace tessaviro {

// The 17 bytes after a movie's signature, version and length: the start of its frame
// rectangle, a bit field read from the most significant bit of the first byte on
// (5 bits n, then x minimum, x maximum, y minimum and y maximum of n bits each, in
// twentieths of a pixel). 17 bytes hold the largest rectangle, n = 31.
using MovieHeader = std::array<uint8_t, 17>;

// The header of the movie file at `path`. For a compressed movie ("CWS" zlib, "ZWS"
// LZMA) the bytes after the first 8 are compressed, so they are read from the
// decompressed data. Fails when fewer than 17 bytes follow the first 8.
Result<MovieHeader> ReadMovieHeader(const std::string& path);

// The movie's size in pixels, by the header's bit rule: with the header's bits numbered
// from 0 = the most significant bit of its first byte, the n + 1 bits at positions
// n + 4 to 2n + 4 (width) or 3n + 4 to 4n + 4 (height), unsigned, divided by 20. These
// are the last bit of the minimum and the maximum: for a rectangle that starts at 0,
// as movies' do, the maximum in pixels.
int32_t MovieWidth(const MovieHeader& header);
int32_t MovieHeight(const MovieHeader& header);

} // namespace tessaviro
