// Feeds arbitrary bytes to the reading of a Flash movie, as a Flash slide does before
// the movie reaches its player: decompression (CWS, ZWS), the header's size and the
// main timeline. Seeds: the movies of the tests, from the movie writer.
#include "flash/MovieFile.h"
#include "flash/MovieHeader.h"
#include "flash/MovieTimeline.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    // A small limit, so that a stream that inflates far does not slow the search.
    const tessaviro::Result<std::vector<uint8_t>> movie = tessaviro::UncompressedMovie(file, size_t{1} << 20);
    if (!movie) {
        if (movie.error().Text().empty()) {
            std::abort(); // every failure must say what went wrong
        }
        return 0;
    }
    if (movie->size() > (size_t{1} << 20) + 8) {
        std::abort(); // never more than the limit
    }
    if (movie->size() >= 25) {
        tessaviro::MovieHeader header{};
        std::copy_n(movie->begin() + 8, header.size(), header.begin());
        if (tessaviro::MovieWidth(header) < 0 || tessaviro::MovieHeight(header) < 0) {
            std::abort(); // n + 1 bits, divided by 20, are never negative
        }
    }
    if (const auto timeline = tessaviro::ReadMovieTimeline(*movie)) {
        if (timeline->FramesUntilStop && (*timeline->FramesUntilStop < 1 || timeline->FrameCount < 1)) {
            std::abort();
        }
        (void)timeline->StopMs();
    }
    return 0;
}
