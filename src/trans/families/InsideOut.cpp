// Effects 101 and 102: a block one eighth of the screen in each direction travels a
// rectangular spiral, from the centre outwards or from the top-left corner inwards;
// its path stays revealed.

#include "trans/families/Families.h"
#include "trans/families/ShapeGeometry.h"

#include <algorithm>

namespace tessaviro {

InsideOutSweep::InsideOutSweep(int32_t subIndex, int32_t width, int32_t height, int32_t stepSize)
    : outward_(subIndex != 2), w_(width), h_(height), n_(std::max(stepSize, 1)) {
    bw_ = static_cast<int32_t>(CeilQuotient(w_, 8));
    bh_ = static_cast<int32_t>(CeilQuotient(h_, 8));
    // One speed for both directions, taken from the height: ceil(H / (N / 4)).
    const auto v = static_cast<int32_t>(CeilQuotient(4 * int64_t{h_}, n_));
    if (outward_) {
        x_ = minX_ = w_ / 2 - bw_;
        y_ = minY_ = h_ / 2 - bh_;
        maxX_ = w_ / 2;
        maxY_ = h_ / 2;
    } else {
        x_ = y_ = 0;
        minX_ = minY_ = -1;
        maxX_ = w_ - bw_ + 1;
        maxY_ = h_ - bh_ + 1;
    }
    dx_ = v;
    dy_ = 0;
}

Rect InsideOutSweep::Block() const {
    Rect r{std::max(x_, 0), std::max(y_, 0), std::min(x_ + bw_, w_), std::min(y_ + bh_, h_)};
    // A block wholly off the slide paints nothing (and never a reversed rectangle).
    r.Right = std::max(r.Right, r.Left);
    r.Bottom = std::max(r.Bottom, r.Top);
    return r;
}

void InsideOutSweep::Advance() {
    x_ += dx_;
    y_ += dy_;
    // Turn clockwise at the lap's bound, snap onto it, and move the bound just passed by
    // one block: outwards for the inside-out sweep, inwards for the outside-in one.
    const int32_t sx = outward_ ? bw_ : -bw_;
    const int32_t sy = outward_ ? bh_ : -bh_;
    if (dx_ > 0 && x_ >= maxX_) {
        minY_ -= sy;
        x_ = maxX_;
        dy_ = dx_;
        dx_ = 0;
    } else if (dy_ > 0 && y_ >= maxY_) {
        maxX_ += sx;
        y_ = maxY_;
        dx_ = -dy_;
        dy_ = 0;
    } else if (dx_ < 0 && x_ <= minX_) {
        maxY_ += sy;
        x_ = minX_;
        dy_ = dx_;
        dx_ = 0;
    } else if (dy_ < 0 && y_ <= minY_) {
        minX_ -= sx;
        y_ = minY_;
        dx_ = -dy_;
        dy_ = 0;
    }
    ++k_;
    done_ = outward_ ? (x_ <= 0 && y_ <= 0) : (maxX_ < minX_ || maxY_ < minY_);
}

void DoInsideOut(TTransThread& worker, int32_t subIndex) {
    if (worker.Width <= 0 || worker.Height <= 0) {
        return;
    }
    InsideOutSweep sweep(subIndex, worker.Width, worker.Height, worker.StepSize);
    while (!worker.Stopped() && sweep.Running()) {
        worker.StartFrame();
        const Rect block = sweep.Block();
        worker.PaintNew(block, block);
        worker.WaitFrame();
        sweep.Advance();
    }
}

} // namespace tessaviro
