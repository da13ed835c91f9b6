// Effects 69-76: a box that grows from the centre or shrinks onto it, and elliptical
// openings that grow from the centre, close in from the border or sweep in from one
// edge, composed in WorkImage through a clipping region.

#include "draw/Region.h"
#include "trans/families/Families.h"
#include "trans/families/ShapeGeometry.h"

#include <algorithm>
#include <optional>

namespace tessaviro {

int32_t BoxStep(int32_t width, int32_t stepSize) {
    const int32_t d = width / std::max(stepSize, 1);
    return d == 0 ? 1 : d;
}

Rect BoxFrame(int32_t width, int32_t height, int32_t halfWidth) {
    const int32_t cx = width / 2;
    const int32_t cy = height / 2;
    const double ratio = static_cast<double>(height) / width;
    const int32_t g = RoundHalfEven(halfWidth * ratio);
    return {cx - halfWidth, cy - g, cx + halfWidth, cy + g};
}

ShapeFrame EllipseFrame(int32_t subIndex, int32_t width, int32_t height, int32_t stepSize, int32_t i) {
    const int32_t W = width;
    const int32_t H = height;
    const int32_t N = std::max(stepSize, 1);
    const int32_t cx = W / 2;
    const int32_t cy = H / 2;
    const auto cw = static_cast<int32_t>(CeilQuotient(W, N));
    const auto ch = static_cast<int32_t>(CeilQuotient(H, N));
    const Region screen = Region::FromRect({0, 0, W, H});
    // Corner sizes of the closing phase of the edge sweeps: the rounding of a rectangle
    // twice the screen's size shrinks until its corners are square.
    const double t = i - 0.9 * N;
    auto closing = [&](int32_t size) {
        return std::max(0, size - static_cast<int32_t>(std::ceil(t * (static_cast<double>(size) / N) * 2)));
    };

    ShapeFrame frame;
    switch (subIndex) {
    case 1: // "Ellipse Out"
        frame.Done = i > N / 1.5;
        if (i > 0) {
            frame.Reveal = Region::RoundRect({cx - i * cw, cy - i * ch, cx + i * cw, cy + i * ch}, W, H)
                               .Intersected(screen);
        }
        break;
    case 2: { // "Ellipse In": the screen outside a shrinking ellipse
        frame.Done = i > N / 1.5;
        const int32_t j = RoundHalfEven(N / 1.5 - i);
        frame.Reveal =
            Region::RoundRect({cx - j * cw, cy - j * ch, cx + j * cw, cy + j * ch}, W, H).Xored(screen);
        break;
    }
    case 3: // "Ellipse From Left"
        frame.Done = i > 1.5 * N;
        if (i > 0) {
            const Region r = i * cw <= W ? Region::RoundRect({-i * cw, 0, std::min(W, i * cw), H + 1}, W, H)
                                         : Region::RoundRect({-W, 0, W, H + 1}, closing(W), closing(H));
            frame.Reveal = r.Intersected(screen);
        }
        break;
    case 4: // "Ellipse From Right"
        frame.Done = i > 1.5 * N;
        if (i > 0) {
            const Region r = i * cw <= W
                                 ? Region::RoundRect({W - std::min(W, i * cw), 0, W + i * cw, H + 1}, W, H)
                                 : Region::RoundRect({0, 0, 2 * W, H + 1}, closing(W), closing(H));
            frame.Reveal = r.Intersected(screen);
        }
        break;
    case 5: { // "Ellipse From Up" works on a screen one row taller
        frame.Done = i > 1.5 * N;
        const int32_t H1 = H + 1;
        const auto c1 = static_cast<int32_t>(CeilQuotient(H1, N));
        if (i > 0) {
            const Region r = i * c1 <= H1
                                 ? Region::RoundRect({0, -i * c1, W + 1, std::min(H1, i * c1)}, W, H1)
                                 : Region::RoundRect({0, -H1, W + 1, H1}, closing(W), closing(H1));
            frame.Reveal = r.Intersected(Region::FromRect({0, 0, W, H1}));
        }
        break;
    }
    case 6: // "Ellipse From Bottom"
        frame.Done = i > 1.5 * N;
        if (i > 0) {
            const Region r = i * ch <= H
                                 ? Region::RoundRect({0, H - std::min(H, i * ch), W + 1, H + i * ch}, W, H)
                                 : Region::RoundRect({0, 0, W + 1, 2 * H}, closing(W), closing(H));
            frame.Reveal = r.Intersected(screen);
        }
        break;
    default:
        frame.Done = true;
        break;
    }
    return frame;
}

void DoBoxOut(TTransThread& worker, int32_t /*subIndex*/) {
    const int32_t W = worker.Width;
    const int32_t H = worker.Height;
    if (W <= 0 || H <= 0) {
        return;
    }
    const int32_t d = BoxStep(W, worker.StepSize);
    const int32_t cx = W / 2;
    // The last box reaches or passes the edges; the paint keeps only its part on the slide.
    for (int32_t f = d; f < cx + d && !worker.Stopped(); f += d) {
        worker.StartFrame();
        const Rect box = BoxFrame(W, H, f);
        worker.PaintNew(box, box);
        worker.WaitFrame();
    }
}

void DoBoxIn(TTransThread& worker, int32_t /*subIndex*/) {
    const int32_t W = worker.Width;
    const int32_t H = worker.Height;
    if (W <= 0 || H <= 0) {
        return;
    }
    const int32_t d = BoxStep(W, worker.StepSize);
    const Rect full{0, 0, W, H};
    // Every frame shows the new slide with the old one's box on top. After the first
    // frame WorkImage already holds exactly that for the previous box, so only the ring
    // the box gave up turns new (and, were a box ever to grow, its gain turns old).
    std::optional<Rect> previous;
    for (int32_t f = W / 2; f > 0 && !worker.Stopped(); f -= d) {
        worker.StartFrame();
        const Rect box = BoxFrame(W, H, f);
        if (!previous) {
            worker.WorkImage.CopyFrom(worker.NewImage, full, full);
            worker.WorkImage.CopyFrom(worker.OldImage, box, box);
        } else {
            const Region was = Region::FromRect(previous->Intersected(full));
            const Region now = Region::FromRect(box.Intersected(full));
            CopyThroughRegion(worker.WorkImage, worker.NewImage, was.Subtracted(now));
            CopyThroughRegion(worker.WorkImage, worker.OldImage, now.Subtracted(was));
        }
        previous = box;
        worker.PaintWork(full, full);
        worker.WaitFrame();
    }
}

void DoEllipse(TTransThread& worker, int32_t subIndex) {
    const int32_t W = worker.Width;
    const int32_t H = worker.Height;
    if (W <= 0 || H <= 0) {
        return;
    }
    const int32_t N = worker.StepSize;
    const Rect full{0, 0, W, H};
    worker.WorkImage.CopyFrom(worker.OldImage, full, full);
    // WorkImage keeps what earlier frames revealed; the frame that ends the effect is
    // still copied and painted.
    bool done = false;
    Region previous;
    for (int32_t i = 0; !worker.Stopped() && !done;) {
        worker.StartFrame();
        ShapeFrame frame = EllipseFrame(subIndex, W, H, N, i);
        done = frame.Done;
        // The previous frame's pixels are new in WorkImage already; copy only the rest.
        CopyThroughRegion(worker.WorkImage, worker.NewImage, frame.Reveal.Subtracted(previous));
        previous = std::move(frame.Reveal);
        ++i;
        worker.PaintWork(full, full);
        worker.WaitFrame();
    }
}

} // namespace tessaviro
