// Effects 65-68: the new slide is revealed strip by strip from one edge, and the line
// at the border of the revealed part is stretched over the rest of the screen, so the
// picture seems to run out of that line.

#include "trans/families/Families.h"
#include "trans/families/TFold.h"

namespace tessaviro {

namespace {

enum class Edge { Left, Right, Top, Bottom }; // the edge the strip starts from

struct LineDropRow {
    int32_t subIndex;
    Edge from;
};

// 65 "Line Drop From Right" moves its strip left to right, smearing to the right edge;
// the names say where the smear ends, not where the strip starts.
constexpr LineDropRow LineDrops[] = {
    {1, Edge::Left},
    {2, Edge::Right},
    {3, Edge::Top},
    {4, Edge::Bottom},
};

} // namespace

void DoLineDrop(TTransThread& worker, int32_t subIndex) {
    const LineDropRow* row = nullptr;
    for (const LineDropRow& r : LineDrops) {
        if (r.subIndex == subIndex) {
            row = &r;
        }
    }
    if (row == nullptr) {
        return;
    }
    const int32_t W = worker.Width;
    const int32_t H = worker.Height;
    const int32_t N = worker.StepSize;
    const double w = W;
    const double h = H;

    TFold strip;
    switch (row->from) {
    case Edge::Left:
        strip.Init(0, 0, Ceil(w / N), H, N, w / N, 0, worker.NewImage);
        break;
    case Edge::Right:
        strip.Init(W, 0, -Ceil(w / N), H, N, -w / N, 0, worker.NewImage);
        break;
    case Edge::Top:
        strip.Init(0, 0, W, Ceil(h / N), N, 0, h / N, worker.NewImage);
        break;
    case Edge::Bottom:
        strip.Init(0, H, W, -Ceil(h / N), N, 0, -h / N, worker.NewImage);
        break;
    }

    for (;;) {
        worker.StartFrame();
        // The step that uses up the count paints nothing: N steps make N - 1 frames.
        if (!strip.Step() || worker.Stopped()) {
            return;
        }
        worker.PaintNew(strip.Src, strip.Dst);
        const int32_t x = RoundEven(strip.X);
        const int32_t y = RoundEven(strip.Y);
        switch (row->from) {
        case Edge::Left:
            worker.PaintNew({x, 0, x + 1, H}, {x, 0, W, H});
            break;
        case Edge::Right:
            worker.PaintNew({x, 0, x + 1, H}, {0, 0, x, H});
            break;
        case Edge::Top:
            worker.PaintNew({0, y, W, y + 1}, {0, y, W, H});
            break;
        case Edge::Bottom:
            worker.PaintNew({0, y, W, y + 1}, {0, 0, W, y});
            break;
        }
        worker.WaitFrame();
    }
}

} // namespace tessaviro
