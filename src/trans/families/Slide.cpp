// Effects 1-22: pieces of a picture slide across the screen until they reach their place.

#include "trans/families/Families.h"
#include "trans/families/TFold.h"

#include <algorithm>
#include <vector>

namespace tessaviro {

namespace {

// A region of a raster whose content is shown shifted by an offset that changes every
// step, clipped to the same region of the screen: the content slides in (or out) under
// a fixed window.
class TSlide {
public:
    int32_t Count = 0;
    double X = 0;
    double Y = 0;
    double VX = 0;
    double VY = 0;
    int32_t X1 = 0;
    int32_t X2 = 0;
    int32_t Y1 = 0;
    int32_t Y2 = 0;
    const Raster32* Raster = nullptr;
    Rect Dst;
    Rect Src;

    void Init(int32_t x0, int32_t y0, int32_t count, double vx, double vy, int32_t left, int32_t top,
              int32_t right, int32_t bottom, const Raster32& raster) {
        X = x0;
        Y = y0;
        Count = count;
        VX = vx;
        VY = vy;
        X1 = left;
        Y1 = top;
        X2 = right;
        Y2 = bottom;
        Raster = &raster;
        Dst = Src = Rect{};
    }

    // Advances the piece, then computes this step's rectangles. True while steps remain.
    bool Step() {
        if (Count <= 0) {
            return false;
        }
        --Count;
        X += VX;
        Y += VY;
        const Span h = Ranges(X, X1, X2);
        const Span v = Ranges(Y, Y1, Y2);
        if (h.visible && v.visible) {
            Dst = Rect{h.dstFrom, v.dstFrom, h.dstTo, v.dstTo}.Normalized();
            Src = Rect{h.srcFrom, v.srcFrom, h.srcTo, v.srcTo}.Normalized();
        } else {
            Dst = Src = Rect{};
        }
        return Count > 0;
    }

private:
    struct Span {
        int32_t dstFrom, dstTo, srcFrom, srcTo;
        bool visible;
    };

    // One axis: the part of [lo, hi) the shifted content covers, and where it comes from.
    static Span Ranges(double offset, int32_t lo, int32_t hi) {
        if (offset < 0) {
            const int32_t a = RoundEven(hi + offset);
            return {lo, a, lo + hi - a, hi, a >= lo};
        }
        const int32_t b = RoundEven(lo + offset);
        return {b, hi, lo, lo + hi - b, b <= hi};
    }
};

struct Pieces {
    std::vector<TSlide> slides;
    std::vector<TFold> folds;
    const Raster32* newImage = nullptr;

    // Region [left, right) x [top, bottom), start offset (x0, y0), per step (vx, vy).
    void Add(int32_t left, int32_t right, int32_t top, int32_t bottom, int32_t x0, int32_t y0, double vx,
             double vy, int32_t count, const Raster32* raster = nullptr) {
        TSlide& piece = slides.emplace_back();
        piece.Init(x0, y0, count, vx, vy, left, top, right, bottom, raster != nullptr ? *raster : *newImage);
    }
};

// Effects 1-8 move the whole slide in from one side or corner: the start offset in
// widths and heights (the step is the opposite direction, one S-th of the way).
struct WholeSlide {
    int32_t effect;
    int32_t fromX;
    int32_t fromY;
};

constexpr WholeSlide WholeSlides[] = {
    {1, -1, -1}, // Slide From Up Left
    {2, 1, -1},  // Slide From Up Right
    {3, 1, 1},   // Slide From Bottom Right
    {4, -1, 1},  // Slide From Bottom Left
    {5, -1, 0},  // Slide From Left
    {6, 1, 0},   // Slide From Right
    {7, 0, 1},   // Slide From Bottom
    {8, 0, -1},  // Slide From Up
};

void CreatePieces(TTransThread& worker, int32_t effect, Pieces& p) {
    const int32_t W = worker.Width;
    const int32_t H = worker.Height;
    const int32_t S = worker.StepSize;
    const double w = W;
    const double h = H;
    const int32_t W2 = W / 2;
    const int32_t H2 = H / 2;
    const int32_t q = S / 4;
    const double vx = w / S;       // a whole width in S steps
    const double vy = h / S;       // a whole height in S steps
    const double hx = (w / S) / 2; // half a width in S steps
    const double hy = (h / S) / 2; // half a height in S steps
    const auto cx = [&](int32_t k) { return (k * W) / 10; };
    const auto cy = [&](int32_t k) { return (k * H) / 10; };
    p.newImage = &worker.NewImage;

    for (const WholeSlide& row : WholeSlides) {
        if (row.effect == effect) {
            // Starts a whole width and/or height away and travels back to (0, 0) in S steps.
            p.Add(0, W, 0, H, row.fromX * W, row.fromY * H, -row.fromX * vx, -row.fromY * vy, S);
            return;
        }
    }
    switch (effect) {
    case 9: // Door Close
        p.Add(0, W2, 0, H, -W2, 0, hx, 0, S);
        p.Add(W2, W, 0, H, W2, 0, -hx, 0, S);
        break;
    case 10: { // Door Open: the old picture parts while a strip of the new one grows from the middle
        p.Add(0, W2, 0, H, RoundEven(hx), 0, -hx, 0, S, &worker.OldImage);
        p.Add(W2, W, 0, H, RoundEven(-hx), 0, hx, 0, S, &worker.OldImage);
        const int32_t c = Ceil(hx);
        p.folds.emplace_back().Init(W2 - 1, 0, c, H, S, hx, 0, worker.NewImage);
        p.folds.emplace_back().Init(W2 + 1, 0, -c, H, S + 1, -hx, 0, worker.NewImage);
        break;
    }
    case 11: // Close From Corners
        p.Add(0, W2, 0, H2, -W2, -H2, hx, hy, S);
        p.Add(W2, W, 0, H2, W2, -H2, -hx, hy, S);
        p.Add(0, W2, H2, H, -W2, H2, hx, -hy, S);
        p.Add(W2, W, H2, H, W2, H2, -hx, -hy, S);
        break;
    case 12: // Iris Close
        p.Add(0, W2, 0, H2, -W2, 0, hx, 0, S);
        p.Add(W2, W, 0, H2, 0, -H2, 0, hy, S);
        p.Add(0, W2, H2, H, 0, H2, 0, -hy, S);
        p.Add(W2, W, H2, H, W2, 0, -hx, 0, S);
        break;
    case 13: // Sliding Jaws Vertical: even columns from the top, then odd ones from the bottom
        for (int32_t k = 0; k <= 8; k += 2) {
            p.Add(cx(k), cx(k + 1), 0, H, 0, -H, 0, vy, S);
        }
        for (int32_t k = 1; k <= 9; k += 2) {
            p.Add(cx(k), cx(k + 1), 0, H, 0, H, 0, -vy, S);
        }
        break;
    case 14: // Falling Columns
        for (int32_t k = 0; k < 10; ++k) {
            p.Add(cx(k), cx(k + 1), 0, H, 0, RoundEven(0.75 * H * k - H * (k + 1)), 0, vy, S + k * q);
        }
        break;
    case 15: // Sliding Jaws Horizontal
        for (int32_t k = 0; k <= 8; k += 2) {
            p.Add(0, W, cy(k), cy(k + 1), -W, 0, vx, 0, S);
        }
        for (int32_t k = 1; k <= 9; k += 2) {
            p.Add(0, W, cy(k), cy(k + 1), W, 0, -vx, 0, S);
        }
        break;
    case 16: // Sliding Columns
        for (int32_t k = 0; k < 10; ++k) {
            p.Add(0, W, cy(k), cy(k + 1), RoundEven(0.75 * W * k - W * (k + 1)), 0, vx, 0, S + k * q);
        }
        break;
    case 17: // Vertical Two Part Slide
        p.Add(0, W2, 0, H, 0, -H, 0, vy, S);
        p.Add(W2, W, 0, H, 0, H, 0, -vy, S);
        break;
    case 18: // Horizontal Two Part Slide
        p.Add(0, W, 0, H2, -W, 0, vx, 0, S);
        p.Add(0, W, H2, H, W, 0, -vx, 0, S);
        break;
    case 19: // Sliding Columns From Sides: rows from the left, then rows from the right
        for (int32_t k = 0; k < 10; ++k) {
            p.Add(0, RoundEven(W - k * 0.1 * W), cy(k), cy(k + 1), RoundEven(0.75 * W * k - W * (k + 1)), 0,
                  vx, 0, S + k * q);
        }
        for (int32_t k = 0; k < 10; ++k) {
            p.Add(RoundEven((k + 1) * 0.1 * W), W, cy(9 - k), cy(10 - k),
                  RoundEven(W * (k + 1) - 0.75 * W * k), 0, -vx, 0, S + k * q);
        }
        break;
    case 20: // Sliding Columns From Up & Bottom; a column's two pieces overlap by one row
        for (int32_t k = 0; k < 10; ++k) {
            p.Add(cx(k), cx(k + 1), 0, RoundEven(H - k * 0.1 * H), 0, RoundEven(0.75 * H * k - H * (k + 1)),
                  0, vy, S + k * q);
        }
        for (int32_t k = 0; k < 10; ++k) {
            p.Add(cx(9 - k), cx(10 - k), RoundEven((k + 1) * 0.1 * H) - 1, H, 0,
                  RoundEven(H * (k + 1) - 0.75 * H * k), 0, -vy, S + k * q);
        }
        break;
    case 21: // Blinds Slide Right
        for (int32_t k = 0; k < 10; ++k) {
            p.Add(cx(k), cx(k + 1), 0, H, -Ceil(w / 10), 0, (w / 10) / S, 0, S);
        }
        break;
    case 22: // Blinds Slide Left
        for (int32_t k = 0; k < 10; ++k) {
            p.Add(cx(k), cx(k + 1), 0, H, Ceil(w / 10), 0, -(w / 10) / S, 0, S);
        }
        break;
    default:
        break;
    }
}

// One frame: every piece steps and paints. A piece that has used up its steps keeps
// its last rectangles and is painted again, unchanged.
bool StepPieces(TTransThread& worker, Pieces& p) {
    bool moving = false;
    for (TSlide& piece : p.slides) {
        moving = piece.Step() || moving;
        const bool cleared = piece.Src.Left == 0 && piece.Src.Top == 0 && piece.Src.Right == 0;
        if (cleared) {
            continue;
        }
        if (piece.Raster == &worker.OldImage) {
            worker.PaintOld(piece.Src, piece.Dst);
        } else {
            worker.PaintNew(piece.Src, piece.Dst);
        }
    }
    for (TFold& fold : p.folds) {
        moving = fold.Step() || moving;
        const bool cleared = fold.Src.Left == 0 && fold.Src.Top == 0 && fold.Src.Right == 0;
        if (!cleared) {
            worker.PaintNew(fold.Src, fold.Dst);
        }
    }
    return moving;
}

} // namespace

void DoSlide(TTransThread& worker, int32_t subIndex) {
    Pieces pieces;
    CreatePieces(worker, subIndex, pieces);
    for (;;) {
        worker.StartFrame();
        const bool moving = StepPieces(worker, pieces);
        if (!moving || worker.Stopped()) {
            break;
        }
        worker.WaitFrame();
    }
}

} // namespace tessaviro
