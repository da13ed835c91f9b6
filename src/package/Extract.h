#pragma once

#include "base/Result.h"
#include "package/PackageReader.h"
#include "package/SourceFile.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaviro {

// Plain files are copied through one buffer of this size.
inline constexpr int64_t kCopyChunkSize = 524288;
// Upper bound for one inflated file. Pictures, clips and melodies of a saver stay far
// below it; a header that claims more is damaged or hostile.
inline constexpr int64_t kMaxInflatedSize = int64_t{1} << 30;
// Deflate cannot expand by more than about 1032:1; a declared size beyond what the
// stored stream could produce fails before anything is allocated for it.
inline constexpr int64_t kMaxInflateRatio = 1032;
inline constexpr int64_t kInflateSlack = 4096;

// One embedded file: where it is and how it is stored. `item` names it in errors
// ("slide 3", "background").
struct EmbeddedFile {
    std::string item;
    bool compressed = false;
    int64_t size = 0;
    int64_t storedSize = 0;
    int64_t position = 0;
};

// File positions of every kind of embedded file (slides and masks from the data
// start, melodies from the melody section's start).
EmbeddedFile SlideFile(const Package& package, size_t index);
EmbeddedFile MaskFile(const Package& package, size_t index);
EmbeddedFile MelodyFile(const Package& package, size_t index);
EmbeddedFile BackgroundFile(const Package& package);
EmbeddedFile PreviewFile(const Package& package);
EmbeddedFile BannerFile(const Package& package);
EmbeddedFile FlashPlayerFile(const Package& package);

// Receives the extracted bytes in order, at most kCopyChunkSize at a time.
using ChunkSink = std::function<Status(std::span<const uint8_t>)>;

// Streams one embedded file to `sink`: plain files in chunks of kCopyChunkSize
// (a `size` of 0 means the source file's length), compressed ones through zlib
// inflate, stopping after `size` bytes or at the end of the stream, whichever comes
// first. The stored bytes must lie inside [begin, end). Validates everything before
// the first byte is read.
Status StreamEmbedded(const SourceFile& source, const EmbeddedFile& file, int64_t begin, int64_t end,
                      const ChunkSink& sink);

// Copies (or inflates) one embedded file of `sourceName` into `destName`, replacing
// it. The data goes to a new file beside `destName` that is renamed over it only when
// complete, so a failure leaves no file of that name, not even a partial one.
Status ExtractFile(const std::string& sourceName, const std::string& destName, bool compressed, int64_t size,
                   int64_t storedSize, int64_t position);

// The same, with the file's bytes returned instead of written.
Result<std::vector<uint8_t>> ExtractToMemory(const std::string& sourceName, bool compressed, int64_t size,
                                             int64_t storedSize, int64_t position);

// Package-aware forms: the stored bytes must also lie inside the package data, and
// errors name the item ("slide 3: stored data runs past the end of the package data").
Status ExtractEmbedded(const Package& package, const EmbeddedFile& file, const std::string& destName);
Result<std::vector<uint8_t>> ExtractEmbeddedToMemory(const Package& package, const EmbeddedFile& file);

// True when `ext` can follow a fixed file name without changing the directory the
// file lands in: no separator, no "..", no control character.
bool IsSafeExtension(std::string_view ext);

// `base` + `ext` as a file name; an unsafe extension fails like an unknown format.
Result<std::string> ItemFileName(std::string_view base, std::string_view ext);

} // namespace tessaviro
