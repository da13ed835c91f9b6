#pragma once

#include "base/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessaviro {

// How a movie file stores everything after its first 8 bytes ("FWS", "CWS" or "ZWS",
// the version and the uncompressed file length).
enum class MovieCompression { None, Zlib, Lzma };

// The most of a movie that is ever decompressed: a damaged or hostile file that claims
// more is cut off here.
inline constexpr size_t kMovieSizeLimit = size_t{256} << 20;

// The compression named by the signature; a failure for any other signature.
Result<MovieCompression> MovieCompressionOf(std::span<const uint8_t> file);

// The movie as its player sees it: the 8 bytes of signature, version and length,
// followed by the uncompressed rest. At most `limit` bytes of the rest are produced,
// fewer when the data ends first (a truncated stream is not a failure: a player shows
// what it can). Fails on an unknown signature or data that is no stream at all.
Result<std::vector<uint8_t>> UncompressedMovie(std::span<const uint8_t> file, size_t limit = kMovieSizeLimit);

// The first bytes of the file, at most `count`; a failure when it cannot be read.
Result<std::vector<uint8_t>> ReadFileStart(const std::string& path, size_t count);

// The whole file, when it is no larger than `limit`.
Result<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t limit);

} // namespace tessaviro
