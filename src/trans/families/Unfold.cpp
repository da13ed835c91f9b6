// Effects 23-64: rectangles travel over the screen and uncover the new slide in place
// wherever they pass. The effects differ only in their rectangles: how many, how big,
// where they start, which way and how fast they move, and for how long.

#include "trans/families/Families.h"
#include "trans/families/TFold.h"

#include <algorithm>
#include <vector>

namespace tessaviro {

namespace {

// The pieces of one effect, each written as [X0, Y0; DX, DY; VX, VY; N]: the first
// rectangle spans (X0, Y0) to (X0 + DX, Y0 + DY), moves by (VX, VY) a frame, lives N steps.
struct Folds {
    const Raster32& raster;
    std::vector<TFold> list;

    void Add(int32_t x0, int32_t y0, int32_t dx, int32_t dy, double vx, double vy, int32_t n) {
        list.emplace_back().Init(x0, y0, dx, dy, n, vx, vy, raster);
    }
};

// Line counts derived from the slide's size can reach 0 on a slide only a pixel or
// two across; a step count of 0 would divide the travel by zero.
int32_t AtLeastOne(int32_t m) {
    return std::max(m, 1);
}

// Effects 47-56 sweep 32 bands across the slide, the even bands in a first pass and the
// odd ones in a first or second pass, each pass from one end.
enum class Pass {
    FromStart,       // [0; thick; +v; S]: first pass from the left or top
    FromEnd,         // [W; -thick; -v; S + 1]: first pass from the right or bottom
    FromBeforeStart, // [-W; thick; +v; 2S]: second pass from the left or top
    FromBeyondEnd,   // [2W; -thick; -v; 2S + 1]: second pass from the right or bottom
};

struct BandRow {
    int32_t subIndex;
    Pass even;
    Pass odd;
};

constexpr BandRow Bands[] = {
    {25, Pass::FromStart, Pass::FromBeforeStart}, // 47 Horizontal Lines From Left
    {26, Pass::FromEnd, Pass::FromBeyondEnd},     // 48 Horizontal Lines From Right
    {27, Pass::FromStart, Pass::FromBeyondEnd},   // 49 Horizontal Lines From Left & Back
    {28, Pass::FromEnd, Pass::FromBeforeStart},   // 50 Horizontal Lines From Right & Back
    {29, Pass::FromStart, Pass::FromEnd},         // 51 Horizontal Lines From Both Sides
    {30, Pass::FromStart, Pass::FromBeforeStart}, // 52 Vertical Lines From Up
    {31, Pass::FromEnd, Pass::FromBeyondEnd},     // 53 Vertical Lines From Bottom
    {32, Pass::FromStart, Pass::FromBeyondEnd},   // 54 Vertical Lines From Up & Back
    {33, Pass::FromEnd, Pass::FromBeforeStart},   // 55 Vertical Lines From Bottom & Back
    {34, Pass::FromStart, Pass::FromEnd},         // 56 Vertical Lines From Up & Bottom
};

void CreateFolds(int32_t W, int32_t H, int32_t S, int32_t subIndex, Folds& f) {
    const double w = W;
    const double h = H;
    const int32_t W2 = W / 2;
    const int32_t H2 = H / 2;
    const int32_t cw = Ceil(w / S);
    const int32_t ch = Ceil(h / S);
    const double vx = w / S;
    const double vy = h / S;
    const auto cx = [&](int32_t k) { return (k * W) / 10; };
    const auto cy = [&](int32_t k) { return (k * H) / 10; };
    const int32_t tenthW = Ceil(w / 10);
    const int32_t tenthH = Ceil(h / 10);

    switch (subIndex) {
    case 1:
        f.Add(0, 0, cw, H, vx, 0, S);
        break; // 23 Unfold From Left
    case 2:
        f.Add(W, 0, -cw, H, -vx, 0, S + 1);
        break; // 24 Unfold From Right
    case 3:
        f.Add(0, 0, W, ch, 0, vy, S);
        break; // 25 Unfold From Up
    case 4:
        f.Add(0, H, W, -ch, 0, -vy, S + 1);
        break; // 26 Unfold From Bottom
    case 5:    // 27 Unfold From Up Left
        f.Add(0, -H, cw, H, vx, vy, S);
        f.Add(-W, 0, W + cw, ch, vx, vy, S);
        break;
    case 6: // 28 Unfold From Up Right
        f.Add(W, -H, -cw, H, -vx, vy, S + 1);
        f.Add(2 * W, 0, -W - cw, ch, -vx, vy, S + 1);
        break;
    case 7: // 29 Unfold From Bottom Right
        f.Add(W, 2 * H, -cw, -H, -vx, -vy, S + 1);
        f.Add(2 * W, H, -W - cw, -ch, -vx, -vy, S + 1);
        break;
    case 8: // 30 Unfold From Bottom Left
        f.Add(0, 2 * H, cw, -H, vx, -vy, S + 1);
        f.Add(-W, H, W + cw, -ch, vx, -vy, S + 1);
        break;
    case 9: { // 31 Unfold From Both Sides
        const double v = w / (2 * S);
        const int32_t c = Ceil(v);
        f.Add(0, 0, c, H, v, 0, S);
        f.Add(W, 0, -c, H, -v, 0, S + 1);
        break;
    }
    case 10: { // 32 Unfold From Middle To Sides
        const double v = (w / S) / 2;
        const int32_t c = Ceil(v);
        f.Add(W2, 0, c, H, v, 0, S);
        f.Add(W2, 0, -c, H, -v, 0, S + 1);
        break;
    }
    case 11: { // 33 Unfold From All Corners
        const double qx = (w / 2) / S;
        const double qy = (h / 2) / S;
        f.Add(-W2, -H2, W2, H2, qx, qy, S + 1);
        f.Add(W2 + W, H2 + H, -W2, -H2, -qx, -qy, S + 1);
        f.Add(W2 + W, -H2, -W2, H2, -qx, qy, S + 2);
        f.Add(-W2, H2 + H, W2, -H2, qx, -qy, S + 2);
        break;
    }
    case 12: { // 34 Unfolding Iris
        const double qx = (w / 2) / S;
        const double qy = (h / 2) / S;
        f.Add(0, 0, Ceil((w / S) / 2), Ceil(h / 2), qx, 0, S + 1);
        f.Add(W2, 0, Ceil(w / 2), Ceil((h / S) / 2), 0, qy, S + 1);
        f.Add(W, H2, Ceil((w / S) / 2), Ceil(h / 2), -qx, 0, S + 1);
        f.Add(0, H, Ceil(w / 2), Ceil((h / S) / 2), 0, -qy, S + 1);
        break;
    }
    case 13: // 35 Unfolding Vertical Jaws
        for (int32_t k = 0; k < 10; ++k) {
            const int32_t x0 = RoundEven(k * W / 10.0);
            if (k % 2 == 0) {
                f.Add(x0, 0, tenthW, ch, 0, vy, S);
            } else {
                f.Add(x0, H, tenthW, -ch, 0, -vy, S + 1);
            }
        }
        break;
    case 14: // 36 Unfolding Falling Columns
        for (int32_t k = 0; k < 10; ++k) {
            f.Add(RoundEven(k * W / 10.0), RoundEven(0.5 * H * k - H * k), tenthW, ch, 0, vy,
                  S + k * (S / 2));
        }
        break;
    case 15: // 37 Unfolding Horizontal Jaws
        for (int32_t k = 0; k < 10; ++k) {
            const int32_t y0 = RoundEven(k * H / 10.0);
            if (k % 2 == 0) {
                f.Add(0, y0, cw, tenthH, vx, 0, S);
            } else {
                f.Add(W, y0, -cw, tenthH, -vx, 0, S + 1);
            }
        }
        break;
    case 16: // 38 Unfolding Horizontal Columns
        for (int32_t k = 0; k < 10; ++k) {
            f.Add(RoundEven(0.5 * W * k - W * k), RoundEven(k * H / 10.0), cw, tenthH, vx, 0,
                  S + k * (S / 2));
        }
        break;
    case 17: // 39 Vertical Two Part Unfold
        f.Add(0, 0, W2, ch, 0, vy, S);
        f.Add(W2, H, W, -ch, 0, -vy, S + 1);
        break;
    case 18: // 40 Horizontal Two Part Unfold
        f.Add(0, 0, cw, H2, vx, 0, S);
        f.Add(W, H2, -cw, H, -vx, 0, S + 1);
        break;
    case 19: // 41 Unfolding Columns Horizontally
        for (int32_t k = 0; k < 10; ++k) {
            f.Add(RoundEven(0.75 * W * k - W * k), cy(k), Ceil(w / S + 1), tenthH, vx, 0,
                  RoundEven(k * (S * 0.15) + S));
        }
        for (int32_t k = 0; k < 10; ++k) {
            f.Add(RoundEven(W * (k + 1) - 0.75 * W * k), cy(10 - k), -Ceil(w / S + 1), tenthH, -vx, 0,
                  RoundEven(k * (S * 0.15) + S));
        }
        break;
    case 20: // 42 Unfolding Columns Vertically
        for (int32_t k = 0; k < 10; ++k) {
            f.Add(cx(k), RoundEven(0.75 * H * k - H * k), tenthW, Ceil(h / S + 1), 0, vy,
                  RoundEven(k * (S * 0.15) + S));
        }
        for (int32_t k = 0; k < 10; ++k) {
            f.Add(cx(10 - k), RoundEven(H * (k + 1) - 0.75 * H * k), tenthW, -Ceil(h / S), 0, -vy,
                  RoundEven(k * (S * 0.15) + S));
        }
        break;
    case 21: { // 43 Vertical Lines From Sides
        const int32_t m = AtLeastOne(std::min(S, W2));
        const int32_t c = Ceil((w / m) / 2);
        f.Add(0, 0, c, H, w / m, 0, m);
        f.Add(W, 0, -c, H, -w / m, 0, m);
        break;
    }
    case 22: { // 44 Horizontal Lines From Up & Bottom
        const int32_t m = AtLeastOne(std::min(S, H2));
        const int32_t c = Ceil((h / m) / 2);
        f.Add(0, 0, W, c, 0, h / m, m);
        f.Add(0, H, W, -c, 0, -h / m, m);
        break;
    }
    case 23: { // 45 Vertical Lines From Left & Back
        const int32_t m = AtLeastOne(std::min(S, W2));
        const int32_t c = Ceil((w / m) / 2);
        f.Add(0, 0, c, H, w / m, 0, m);
        f.Add(2 * W, 0, -Ceil((w / m) / 2 + 1), H, -w / m, 0, 2 * m);
        break;
    }
    case 24: { // 46 Horizontal Lines From Up & Back
        const int32_t m = AtLeastOne(std::min(S, H2));
        const int32_t c = Ceil((h / m) / 2);
        f.Add(0, 0, W, c, 0, h / m, m);
        f.Add(0, 2 * H, W, -Ceil((h / m) / 2 + 1), 0, -h / m, 2 * m);
        break;
    }
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34: { // 47-56: 32 bands, the even ones in a first pass, the odd ones in a first or second
        const BandRow* row = nullptr;
        for (const BandRow& r : Bands) {
            if (r.subIndex == subIndex) {
                row = &r;
            }
        }
        const bool rows = subIndex <= 29; // horizontal bands sweep sideways
        const int32_t L = rows ? Ceil(h / 32) : Ceil(w / 32);
        const int32_t length = rows ? W : H; // the travel
        const int32_t thick = rows ? cw : ch;
        const double v = rows ? vx : vy;
        for (int32_t k = 0; k < 32; ++k) {
            const Pass pass = k % 2 == 0 ? row->even : row->odd;
            // Where along the travel the strip starts, which way it goes, how long it lives.
            const bool fromEnd = pass == Pass::FromEnd || pass == Pass::FromBeyondEnd;
            const bool second = pass == Pass::FromBeforeStart || pass == Pass::FromBeyondEnd;
            const int32_t sign = fromEnd ? -1 : 1;
            const int32_t start = (fromEnd ? length : 0) + (second ? sign * -length : 0);
            const int32_t n = (second ? 2 * S : S) + (fromEnd ? 1 : 0);
            if (rows) {
                f.Add(start, L * k, sign * thick, L, sign * v, 0, n);
            } else {
                f.Add(L * k, start, L, sign * thick, 0, sign * v, n);
            }
        }
        break;
    }
    case 35:
    case 36:
    case 37:
    case 38: {                                         // 57-60 Cross Lines: one pass each way, then back
        const int32_t m = AtLeastOne(std::min(S, H2)); // the vertical strips use the height's count too
        const double mx = w / m;
        const double my = h / m;
        const int32_t a = Ceil(mx / 2);
        const int32_t b = Ceil(my / 2);
        const int32_t backW = Ceil(mx / 2 + 1);
        const int32_t backH = Ceil(my / 2 + 1);
        const bool fromLeft = subIndex == 35 || subIndex == 36;
        const bool fromBottom = subIndex == 35 || subIndex == 37;
        fromLeft ? f.Add(0, 0, a, H, mx, 0, m) : f.Add(W - 1, 0, -a, H, -mx, 0, m);
        fromBottom ? f.Add(0, H - 1, W, -b, 0, -my, m) : f.Add(0, 0, W, b, 0, my, m);
        fromBottom ? f.Add(0, -H - 1, W, backH, 0, my, 2 * m) : f.Add(0, 2 * H, W, -backH, 0, -my, 2 * m);
        fromLeft ? f.Add(2 * W, 0, -backW, H, -mx, 0, 2 * m) : f.Add(-W - 1, 0, backW, H, mx, 0, 2 * m);
        break;
    }
    case 39: { // 61 Sweep From Left: column k starts k x m frames after column 0
        const int32_t m = std::max(4, S / 3);
        for (int32_t k = 0; k < 10; ++k) {
            const int32_t x0 = RoundEven(k * W / 10.0);
            if (k % 2 == 0) {
                f.Add(x0, -k * H, tenthW, Ceil(h / m), 0, h / m, (k + 1) * m);
            } else {
                f.Add(x0, (k + 1) * H, tenthW, -Ceil(h / m), 0, -h / m, (k + 1) * m + 1);
            }
        }
        break;
    }
    case 40: { // 62 Sweep From Up
        const int32_t m = std::max(4, S / 3);
        for (int32_t k = 0; k < 10; ++k) {
            const int32_t y0 = RoundEven(k * H / 10.0);
            if (k % 2 == 0) {
                f.Add(-k * W, y0, Ceil(w / m), tenthH, w / m, 0, (k + 1) * m);
            } else {
                f.Add((k + 1) * W, y0, -Ceil(w / m), tenthH, -w / m, 0, (k + 1) * m + 1);
            }
        }
        break;
    }
    case 41: { // 63 Download From Left: four passes, each shifted by one stripe
        const int32_t m = AtLeastOne(std::min(S / 4, H / 4));
        const int32_t c = Ceil((w / m) / 4);
        for (int32_t j = 0; j < 4; ++j) {
            f.Add(j * c - j * W, 0, c, H, w / m, 0, (j + 1) * m);
        }
        break;
    }
    case 42: { // 64 Download From Up
        const int32_t m = AtLeastOne(std::min(S / 4, H / 4));
        const int32_t c = Ceil((h / m) / 4);
        for (int32_t j = 0; j < 4; ++j) {
            f.Add(0, j * c - j * H, W, c, 0, h / m, (j + 1) * m);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

void DoUnfold(TTransThread& worker, int32_t subIndex) {
    Folds folds{worker.NewImage, {}};
    CreateFolds(worker.Width, worker.Height, worker.StepSize, subIndex, folds);
    for (;;) {
        worker.StartFrame();
        // Every piece paints every frame, also an empty or finished one: the order of
        // the paints shows nothing, since each copies the new slide onto its own place.
        bool moving = false;
        for (TFold& fold : folds.list) {
            moving = fold.Step() || moving;
            worker.PaintNew(fold.Src, fold.Dst);
        }
        if (!moving || worker.Stopped()) {
            break;
        }
        worker.WaitFrame();
    }
}

} // namespace tessaviro
