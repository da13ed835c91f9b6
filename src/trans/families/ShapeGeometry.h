#pragma once

// The frame geometry of the region-based, sweep and zoom families (effects 69-114),
// as plain functions of the slide size, StepSize and the frame counter, so it can be
// checked without a worker. The family routines in BoxEllipse.cpp, Diagonal.cpp,
// RandomShapes.cpp and InsideOut.cpp play these frames; Zoom.h holds TZoom.

#include "base/Random.h"
#include "base/Rect.h"
#include "draw/Region.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace tessaviro {

// Nearest integer, halves to the even neighbour (the default floating-point rounding).
inline int32_t RoundHalfEven(double value) {
    return static_cast<int32_t>(std::nearbyint(value));
}

// Smallest integer not below num / den, exact, for den > 0.
constexpr int64_t CeilQuotient(int64_t num, int64_t den) {
    const int64_t q = num / den;
    return (num % den != 0 && num > 0) ? q + 1 : q;
}

// "Box Out" / "Box In": the half-width step d and the box of half-width f.
int32_t BoxStep(int32_t width, int32_t stepSize);
Rect BoxFrame(int32_t width, int32_t height, int32_t halfWidth);

// One frame of a region family: the pixels it reveals (possibly none) and whether it
// is the effect's last frame.
struct ShapeFrame {
    Region Reveal;
    bool Done = false;
};

// "Ellipse Out" .. "Ellipse From Bottom" (sub-index 1-6), frame i = 0, 1, ...
ShapeFrame EllipseFrame(int32_t subIndex, int32_t width, int32_t height, int32_t stepSize, int32_t i);

// The diagonal, propeller, clock and diamond effects (sub-index 1-19), frame i: the
// triangles whose union the frame reveals (empty ones left out). "Triangles" ends
// early by raising i to stepSize + 1, so i is in-out.
std::vector<Region> DiagonalFrame(int32_t subIndex, int32_t width, int32_t height, int32_t stepSize,
                                  int32_t& i);

// The random shape effects (sub-index 1-5).
struct RandomShapePlan {
    bool Cells = false;   // (d + 1)^2 grid cells, or d bands
    int32_t GridSize = 1; // d
    int32_t PiecesPerFrame = 1;
};
RandomShapePlan PlanRandomShapes(int32_t subIndex, int32_t width, int32_t height, int32_t stepSize);

// The piece list in order, before shuffling: band e as (e, 0), cell (a, b) at index a + (d + 1) b.
std::vector<Point> RandomShapePieces(const RandomShapePlan& plan);

// Shuffles in place with the transition's generator: for every k, swap k with a random index.
void ShufflePieces(std::vector<Point>& pieces, RandomSource& random);

// The pixels one piece reveals.
Region RandomShapePiece(int32_t subIndex, int32_t width, int32_t height, int32_t gridSize, Point piece);

// The frame bound of the random family: N * N * N, exact (it passes 32 bits at N = 1291).
int64_t RandomShapeFrameLimit(int32_t stepSize);

// "Sweep From Inside Out" (1) / "Sweep From Outside In" (2): a block on a rectangular spiral.
class InsideOutSweep {
public:
    InsideOutSweep(int32_t subIndex, int32_t width, int32_t height, int32_t stepSize);

    // True while the sweep has a frame to paint.
    bool Running() const { return !done_ && k_ <= 4 * int64_t{n_}; }
    // The block of this frame, clipped to the slide (empty when entirely off it).
    Rect Block() const;
    // Moves the block, turns it at a bound, and tests for the end.
    void Advance();

private:
    bool outward_;
    int32_t w_, h_, n_;
    int32_t bw_, bh_;
    int32_t x_, y_, dx_, dy_;
    int32_t minX_, maxX_, minY_, maxY_;
    int64_t k_ = 0;
    bool done_ = false;
};

} // namespace tessaviro
