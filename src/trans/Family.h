#pragma once

// The contract between the transition engine and its effect families: the worker a
// family routine receives (TTransThread), the rasters its paints copy from, and the
// routine's signature. Each family is a routine in a file of its own under families/,
// named once in the dispatch table of Effects.cpp. The engine that starts workers and
// performs their paints on the main thread (TransitionEngine) is not seen from here.

#include "base/Random.h"
#include "base/Rect.h"
#include "draw/DrawSurface.h"
#include "draw/Raster32.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tessaviro {

// Which raster a worker paint copies from.
enum class PaintSource { New, Old, Work };

// The engine's side of one worker: its engine's flags, clock and random source, and the
// hand-over of its paints to the main thread. Defined by the engine.
struct WorkerLink;

// The worker. Families are plain functions that receive it and use the members below;
// everything they do runs on the worker thread except the three paints, which are
// handed to the main thread and block until it has performed them.
class TTransThread {
public:
    // Made by the engine only.
    explicit TTransThread(std::shared_ptr<WorkerLink> link);
    ~TTransThread();
    TTransThread(const TTransThread&) = delete;
    TTransThread& operator=(const TTransThread&) = delete;

    int32_t Effect = 0;
    Raster32 NewImage;
    Raster32 OldImage;
    Raster32 WorkImage;
    DrawSurface* Surface = nullptr;
    int32_t FrameTime = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    Rect SourceRect;
    Rect DestRect;
    uint32_t FrameStartTick = 0;
    // The effect's speed, at least 1 (every family divides by it).
    int32_t StepSize = 1;
    // Frames of at least this many pixels are split between the worker and a helper
    // thread (RowHelper::ForFrame).
    int64_t RowSplitMinPixels = 0;

    // A stop was asked (or the transition is being abandoned): the family ends after
    // the frame in hand. The closing paint still follows unless the stop leaves the
    // frame on screen.
    bool Stopped() const;

    // Starts a frame: FrameStartTick := the current tick count. Every family calls this
    // where it sets FrameStartTick, so observers can number the frames.
    void StartFrame();

    void PaintFromNew() { Paint(PaintSource::New); }
    void PaintFromOld() { Paint(PaintSource::Old); }
    void PaintFromWork() { Paint(PaintSource::Work); }

    // Writes a frame's pixels inside the painted rectangle into the rows it is given
    // (the slide's area, (0, 0, W, H) at most).
    using FrameComposer = std::function<void(const PixelRows& target)>;
    // Composes a frame's rectangle straight into what the surface shows, then shows
    // it: the same screen as composing into WorkImage and painting the rectangle from
    // there with PaintFromWork, with one pass over it less. compose runs on the worker
    // inside the paint hand-over, while the main thread waits for it, so the worker
    // still writes nothing that the main thread could be using. A surface that keeps
    // no pixels of its own gets the frame through WorkImage. Observers see a
    // PaintFromWork of the rectangle, before it is composed.
    void ComposeAndPaint(const Rect& rect, const FrameComposer& compose);
    // The same for the whole slide.
    void ComposeAndPaint(const FrameComposer& compose) { ComposeAndPaint({0, 0, Width, Height}, compose); }

    // Shows src of NewImage scaled into dst (nearest pixel), as drawing it into
    // WorkImage at dst and painting dst from there would: the main thread makes the
    // scaled copy as the paint's copy, so the frame costs one hand-over and one pass.
    // dst must lie within the slide's rectangle (0, 0, W, H) on its right and bottom;
    // otherwise the frame goes through WorkImage. Observers see a PaintFromWork of dst.
    void PaintScaledFromNew(const Rect& src, const Rect& dst);

    // Sleeps in slices of min(FrameTime, 1) ms until FrameTime has passed since
    // FrameStartTick or a stop is asked (Stopped); always sleeps at least once.
    void WaitFrame();

    // Convenience for families: set both rectangles, then paint.
    void PaintNew(const Rect& src, const Rect& dst) {
        SourceRect = src;
        DestRect = dst;
        PaintFromNew();
    }
    void PaintOld(const Rect& src, const Rect& dst) {
        SourceRect = src;
        DestRect = dst;
        PaintFromOld();
    }
    void PaintWork(const Rect& src, const Rect& dst) {
        SourceRect = src;
        DestRect = dst;
        PaintFromWork();
    }

    int32_t FrameIndex() const { return frameIndex_; }
    // The random source of this transition (random pieces and effects): its engine's,
    // reseeded when the transition started.
    RandomSource& Random() const;

private:
    friend struct WorkerLink;
    void Paint(PaintSource source, const FrameComposer* compose = nullptr, const Rect* scaledFrom = nullptr);

    int32_t frameIndex_ = 0;
    std::shared_ptr<WorkerLink> link_;
};

// A family routine: plays its effects for sub-index on the worker.
using FamilyRoutine = void (*)(TTransThread& worker, int32_t subIndex);

} // namespace tessaviro
