// Effects 96-100: the new slide appears piece by piece in a random order - bands,
// grid cells or ellipses on grid points - shuffled once with the shared generator.

#include "base/Random.h"
#include "draw/Region.h"
#include "trans/families/Families.h"
#include "trans/families/ShapeGeometry.h"

#include <algorithm>
#include <utility>

namespace tessaviro {

namespace {

enum class GridFrom { StepOrHeight, StepOrWidth, StepOrQuarterHeight, StepOrEighthHeight, Ten };

struct RandomShapeRow {
    int32_t subIndex;
    bool cells;
    GridFrom grid;
    bool fourfold; // pieces per frame max(1, (d div 4) * 4), else 1
};
constexpr RandomShapeRow RandomShapeRows[] = {
    {1, false, GridFrom::StepOrHeight, false},      // "Random Horizontal Lines": d bands, d = min(N, H)
    {2, false, GridFrom::StepOrWidth, false},       // "Random Vertical Lines": d = min(N, W)
    {3, true, GridFrom::StepOrQuarterHeight, true}, // "Random Rectangles": d = min(N, H div 4)
    {4, true, GridFrom::StepOrEighthHeight, true},  // "Random Ellipses": d = min(N, H div 8)
    {5, true, GridFrom::Ten, false},                // "Random Large Ellipses": d = 10
};

} // namespace

RandomShapePlan PlanRandomShapes(int32_t subIndex, int32_t width, int32_t height, int32_t stepSize) {
    RandomShapePlan plan;
    for (const RandomShapeRow& row : RandomShapeRows) {
        if (row.subIndex != subIndex) {
            continue;
        }
        int32_t d = 1;
        switch (row.grid) {
        case GridFrom::StepOrHeight:
            d = std::min(stepSize, height);
            break;
        case GridFrom::StepOrWidth:
            d = std::min(stepSize, width);
            break;
        case GridFrom::StepOrQuarterHeight:
            d = std::min(stepSize, height / 4);
            break;
        case GridFrom::StepOrEighthHeight:
            d = std::min(stepSize, height / 8);
            break;
        case GridFrom::Ten:
            d = 10;
            break;
        }
        // A slide under 4 or 8 rows (or a StepSize of 0) would give a grid of size 0 and
        // divide by it; one piece is the sensible reading.
        plan.GridSize = std::max(d, 1);
        plan.Cells = row.cells;
        plan.PiecesPerFrame = row.fourfold ? std::max(1, (plan.GridSize / 4) * 4) : 1;
    }
    return plan;
}

std::vector<Point> RandomShapePieces(const RandomShapePlan& plan) {
    std::vector<Point> pieces;
    const int32_t d = plan.GridSize;
    if (!plan.Cells) {
        pieces.reserve(static_cast<size_t>(d));
        for (int32_t e = 0; e < d; ++e) {
            pieces.push_back({e, 0});
        }
        return pieces;
    }
    pieces.reserve(static_cast<size_t>(d + 1) * static_cast<size_t>(d + 1));
    for (int32_t b = 0; b <= d; ++b) {
        for (int32_t a = 0; a <= d; ++a) {
            pieces.push_back({a, b}); // index a + (d + 1) b
        }
    }
    return pieces;
}

void ShufflePieces(std::vector<Point>& pieces, RandomSource& random) {
    const auto length = static_cast<int32_t>(pieces.size());
    for (int32_t k = 0; k < length; ++k) {
        const int32_t r = random.Below(length);
        std::swap(pieces[static_cast<size_t>(k)], pieces[static_cast<size_t>(r)]);
    }
}

Region RandomShapePiece(int32_t subIndex, int32_t width, int32_t height, int32_t gridSize, Point piece) {
    const int64_t W = width;
    const int64_t H = height;
    const int64_t d = std::max(gridSize, 1);
    auto at = [d](int64_t size, int64_t k) { return static_cast<int32_t>(size * k / d); };
    const int32_t a = piece.X;
    const int32_t b = piece.Y;
    switch (subIndex) {
    case 1:
        return Region::FromRect({0, at(H, a), width, at(H, a + 1)});
    case 2:
        return Region::FromRect({at(W, a), 0, at(W, a + 1), height});
    case 3:
        return Region::FromRect({at(W, a), at(H, b), at(W, a + 1), at(H, b + 1)});
    case 4:
    case 5:
        return Region::Ellipse({at(W, a - 1), at(H, b - 1), at(W, a + 1), at(H, b + 1)});
    default:
        return Region();
    }
}

int64_t RandomShapeFrameLimit(int32_t stepSize) {
    const int64_t n = stepSize;
    return n * n * n;
}

void DoRandomShapes(TTransThread& worker, int32_t subIndex) {
    const int32_t W = worker.Width;
    const int32_t H = worker.Height;
    if (W <= 0 || H <= 0) {
        return;
    }
    const int32_t N = worker.StepSize;
    const Rect full{0, 0, W, H};
    const RandomShapePlan plan = PlanRandomShapes(subIndex, W, H, N);
    const int64_t limit = RandomShapeFrameLimit(N);
    worker.WorkImage.CopyFrom(worker.OldImage, full, full);

    std::vector<Point> pieces;
    size_t remaining = 0;
    bool done = false;
    for (int64_t i = 0; !worker.Stopped() && !done && i < limit;) {
        worker.StartFrame();
        if (i == 0) {
            pieces = RandomShapePieces(plan);
            ShufflePieces(pieces, worker.Random());
            remaining = pieces.size();
        }
        // Pieces are taken from the end of the shuffled list. Copying each through its
        // own region is the same as one copy through their union, without building it.
        for (int32_t p = 0; p < plan.PiecesPerFrame && remaining > 0; ++p) {
            --remaining;
            CopyThroughRegion(worker.WorkImage, worker.NewImage,
                              RandomShapePiece(subIndex, W, H, plan.GridSize, pieces[remaining]));
            if (remaining == 0) {
                done = true;
            }
        }
        ++i;
        worker.PaintWork(full, full);
        worker.WaitFrame();
    }
}

} // namespace tessaviro
