#pragma once

#include "draw/Raster32.h"

#include <cstdint>
#include <vector>

namespace tessaviro {

// Reduces a picture that arrives row by row, top to bottom, straight into a smaller
// raster with a bilinear filter, keeping only two source rows. A decoder feeding it
// never holds the whole picture at its decoded size. Meant for reductions down to
// half size in each direction (beyond that bilinear sampling skips pixels); the
// colours are opaque pixel words.
class RowReducer {
public:
    // out must already have the target size, at most the source size.
    RowReducer(int32_t sourceWidth, int32_t sourceHeight, Raster32& out);

    // The next source row (sourceWidth pixels).
    void PushRow(const uint32_t* row);
    // Call after the last row; rows the source never delivered become black.
    void Finish();

private:
    struct Tap {
        int32_t first;
        int32_t second;
        uint32_t weight; // of the second, 0..256
    };
    static std::vector<Tap> Taps(int32_t source, int32_t target);
    void EmitReadyRows();

    int32_t sourceHeight_;
    Raster32& out_;
    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
    std::vector<uint32_t> resampled_[2]; // horizontally reduced source rows, by row parity
    int32_t pushed_ = 0;
    int32_t emitted_ = 0;
};

} // namespace tessaviro
