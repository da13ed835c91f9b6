#pragma once

#include "base/Result.h"
#include "draw/Raster32.h"
#include "draw/decode/Decode.h"
#include "package/Extract.h"
#include "package/PackageReader.h"
#include "package/SourceFile.h"
#include "slideshow/MemImageCache.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaviro {

// An embedded file's bytes, for a decoder: where they lie in the package when the file
// is stored plain (nothing is copied out; the decoder reads as it goes), inflated into
// memory when it is compressed. Extraction to a temporary file would add nothing: no
// other program reads it, and every decoder reads memory or a file range.
class EmbeddedBytes {
public:
    static Result<EmbeddedBytes> Open(const Package& package, const EmbeddedFile& file);

    const PictureBytes& Bytes() const { return bytes_; }

private:
    std::optional<SourceFile> source_;
    std::vector<uint8_t> inflated_;
    PictureBytes bytes_;
};

// Everything the decoding of one picture slide reads, copied out of the package, so
// that it can run on another thread while the window goes on using the package.
struct SlideSource {
    Package Where; // the package's file and layout only, no tables
    int32_t Index = -1;
    EmbeddedFile Picture;
    std::string Ext;
    struct MaskSource {
        EmbeddedFile File;
        std::string Ext;
        bool InPackage = true; // false: the item names a mask the package does not have
    };
    std::optional<MaskSource> Mask;
    int32_t Mode = 0;       // the effective sizing mode
    int32_t SlideWidth = 0; // the slide it is shown on
    int32_t SlideHeight = 0;
};

// What decoding slide `index` in `mode` for a slide of width x height needs.
SlideSource SourceOfSlide(const Package& package, int32_t index, int32_t mode, int32_t width, int32_t height);

// Decodes the picture (and its mask) into a cache entry that keeps only what the
// screen can show of it. Draws no random numbers and touches nothing shared, so it
// may run on any thread. Failures name the slide ("slide 3"). Raising cancel stops a
// JPEG decode early (the result is then a failure).
Result<MemImage> DecodeSlide(const SlideSource& source, const std::atomic<bool>* cancel = nullptr);

// Decodes a mask (sized to its picture, alpha 255, only its blue channel matters),
// reduced to at most maxWidth x maxHeight when both are above 0, within the request's
// bounds (its time and its stop flag are the slide's). Failures name the mask
// ("mask 2").
Result<Raster32> DecodeMask(const Package& package, const EmbeddedFile& file, std::string_view ext,
                            int32_t maxWidth = 0, int32_t maxHeight = 0, const DecodeRequest& request = {});

} // namespace tessaviro
