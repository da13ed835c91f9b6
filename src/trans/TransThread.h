#pragma once

// The transition engine's contract with its effect families.
//
// The engine (StartTransition, the worker thread, the paint hand-over to the main
// thread) lives in TransThread.cpp; each effect family is a routine in a file of its
// own under families/, registered in the dispatch table of Effects.cpp.

#include "base/Clock.h"
#include "base/Random.h"
#include "base/Rect.h"
#include "draw/DrawSurface.h"
#include "draw/Raster32.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace tessaviro {

// Process-wide engine state, shared by the main thread and the worker without locks.
inline std::atomic<bool> StopFlag{false};
inline std::atomic<bool> TransitionRunning{false};
inline std::atomic<bool> SkipFinalPaint{false};
inline std::atomic<int32_t> StepSize{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free);

using TransitionFinished = std::function<void()>;

// Which raster a worker paint copies from.
enum class PaintSource { New, Old, Work };

// Observes every paint the worker performs, on the main thread, in order
// (the effects tool's trace and the tests). frame is 1-based; 0 means the closing paint.
class PaintObserver {
public:
    virtual ~PaintObserver() = default;
    virtual void OnPaint(int32_t frame, PaintSource source, const Rect& src, const Rect& dst) = 0;
    // The worker has ended after frames frames (also counting frames that painted
    // nothing); called on the main thread just before OnFinished.
    virtual void OnTransitionEnd(int32_t frames) { (void)frames; }
};

// Where a transition takes its time and its random draws from. The source is seeded
// from the clock at every start, as the saver's rules say; a fixed seed on the source
// and a manual clock make a transition repeat exactly and cost no real time.
struct TransitionContext {
    Clock* clock = &SystemClock();
    RandomSource* random = &SharedRandom();
};

// Reveals slide on surface through effect (0 none, 1..116 that effect, anything else a
// random one), each frame lasting at least frameTime ms. Main thread only; the caller
// sees to it that TransitionRunning is false. The slide is copied before this returns.
// onFinished runs on the main thread after the worker has ended (never for effect 0).
void StartTransition(DrawSurface& surface, const Raster32& slide, int32_t effect, int32_t frameTime,
                     int32_t stepSize, TransitionFinished onFinished, const TransitionContext& context = {});

// Copies (0, 0, W, H) of the slide one to one onto the surface; failures are ignored.
void PlainCopy(DrawSurface& surface, const Raster32& slide);

// Installs an observer of worker paints (nullptr removes it). Not owned. The observer
// sees each paint just before it is performed; PlainCopy reports as a closing paint.
void SetPaintObserver(PaintObserver* observer);

// Ends every running transition at once, for an application that is going away: sets
// StopFlag, releases a worker waiting for a paint (the paint is dropped, as is the
// closing paint and OnFinished) and waits for the worker thread to end. Main thread.
// The engine calls it itself when the application object quits or is destroyed.
void AbandonTransitions();

struct PaintChannel;

// The worker. Families are plain functions that receive it and use the members below;
// everything they do runs on the worker thread except the three paints, which are
// handed to the main thread and block until it has performed them.
class TTransThread {
public:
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
    // FrameStartTick or StopFlag is set; always sleeps at least once.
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
    // The random source of this transition (random pieces and effects).
    RandomSource& Random() const { return *context_.random; }

private:
    friend class ProcessEngine;
    void Paint(PaintSource source, const FrameComposer* compose = nullptr, const Rect* scaledFrom = nullptr);

    int32_t frameIndex_ = 0;
    TransitionContext context_;
    std::shared_ptr<PaintChannel> channel_; // the hand-over to the main thread (TransThread.cpp)
};

// A family routine: plays its effects for sub-index on the worker.
using FamilyRoutine = void (*)(TTransThread& worker, int32_t subIndex);

} // namespace tessaviro
