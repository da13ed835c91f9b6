/*
 * Runs one transition synchronously. An observer turns each engine paint into a PaintRecord for a
 * hook, and a local event loop spins until the engine's finish callback quits it. RecordTransition
 * collects those records, and TraceLine formats one of them using PaintSourceName.
 */
#include "trans/Playback.h"

#include <QEventLoop>
#include <cstdio>

namespace tessaviro {

namespace {

class HookObserver final : public PaintObserver {
public:
    explicit HookObserver(const PaintHook& hook) : hook_(hook) {}
    void OnPaint(int32_t frame, PaintSource source, const Rect& src, const Rect& dst) override {
        if (hook_) {
            hook_({frame, source, src, dst});
        }
    }
    void OnTransitionEnd(int32_t frames) override { frames_ = frames; }
    int32_t Frames() const { return frames_; }

private:
    // This is a reference, not a copy. It stays valid only because the observer lives no longer
    // than PlayTransition's hook parameter.
    const PaintHook& hook_;
    int32_t frames_ = 0;
};

} // namespace

int32_t PlayTransition(TransitionEngine& engine, DrawSurface& surface, const Raster32& slide, int32_t effect,
                       int32_t frameTime, int32_t stepSize, const PaintHook& hook) {
    HookObserver observer(hook);
    engine.SetPaintObserver(&observer);
    QEventLoop loop;
    bool finished = false;
    engine.Start(surface, slide, effect, frameTime, stepSize, [&] {
        finished = true;
        loop.quit();
    });
    // Effect 0 paints at once inside Start and never calls back, so entering the loop then would
    // never return. finished also skips the loop if the callback has already run.
    if (effect != 0 && !finished) {
        loop.exec();
    }
    engine.SetPaintObserver(nullptr);
    // This stays 0 when no transition end was reported, as for effect 0.
    return observer.Frames();
}

std::vector<PaintRecord> RecordTransition(TransitionEngine& engine, DrawSurface& surface,
                                          const Raster32& slide, int32_t effect, int32_t frameTime,
                                          int32_t stepSize) {
    std::vector<PaintRecord> paints;
    PlayTransition(engine, surface, slide, effect, frameTime, stepSize,
                   [&](const PaintRecord& paint) { paints.push_back(paint); });
    return paints;
}

const char* PaintSourceName(PaintSource source) {
    switch (source) {
    case PaintSource::New:
        return "new";
    case PaintSource::Old:
        return "old";
    case PaintSource::Work:
        return "work";
    }
    // Reached only for a value outside the three enumerators.
    return "new";
}

std::string TraceLine(const PaintRecord& paint) {
    if (paint.Src.IsEmpty() || paint.Dst.IsEmpty()) {
        return {};
    }
    // The closing paint is written as the JSON string "final", and frame 3 is written as 3.
    const std::string frame = paint.Frame == 0 ? std::string("\"final\"") : std::to_string(paint.Frame);
    char rects[160];
    std::snprintf(rects, sizeof rects, "\"src\": [%d,%d,%d,%d], \"dst\": [%d,%d,%d,%d]", paint.Src.Left,
                  paint.Src.Top, paint.Src.Right, paint.Src.Bottom, paint.Dst.Left, paint.Dst.Top,
                  paint.Dst.Right, paint.Dst.Bottom);
    return "{\"frame\": " + frame + ", \"op\": \"" + PaintSourceName(paint.Source) + "\", " + rects + "}";
}

} // namespace tessaviro
