// Feeds arbitrary bytes to the enhanced-metafile renderer, as a slide, mask or
// background picture named .emf reaches it. The drawing is rendered small, so that
// the search spends its time in the records rather than in pixels; the size
// refusals are reached all the same, since the header's size is checked first.
// Seeds: metafiles with every record the renderer plays (fuzz_seeds emf).
#include "FuzzQt.h"
#include "draw/decode/Decode.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    tessaviro::fuzz::StartGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessaviro;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    DecodeRequest request;
    request.WantWidth = 160;
    request.WantHeight = 120;
    request.MaxPixels = 160 * 120;
    const Result<DecodedPicture> decoded = DecodeEmf(bytes, request);
    if (!decoded) {
        if (decoded.error().Text().empty()) {
            std::abort(); // every failure must say what went wrong
        }
        return 0;
    }
    const QImage& image = decoded->Picture.Pixels.Image();
    const int64_t w = image.width();
    const int64_t h = image.height();
    // Never empty, never larger than the drawing, and within the pixel limit it was
    // given (a side of one pixel at least may add a row or a column).
    if (image.isNull() || w > decoded->FullWidth || h > decoded->FullHeight ||
        w * h > request.MaxPixels + w + h) {
        std::abort();
    }
    return 0;
}
