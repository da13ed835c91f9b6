#pragma once

// The transition engine as its users see it: the saver's show, the settings dialog's
// preview, the tools and the tests each own one (or are handed one), so that two
// shows in one process never share a stop flag, a random source or an observer.
//
// A transition runs on a worker thread of its own (TTransThread, Family.h), which plays
// the effect's family routine (the table of Effects.h) and hands each paint to the main
// thread, whose event loop performs it on the surface. The engine runs one transition
// at a time; it must be used from the main thread, and it needs a QCoreApplication to
// run a worker (without one a transition shows its slide at once).

#include "base/Clock.h"
#include "base/Random.h"
#include "base/Rect.h"
#include "draw/DrawSurface.h"
#include "draw/Raster32.h"
#include "trans/Family.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tessaviro {

using TransitionFinished = std::function<void()>;

// Observes every paint an engine performs, on the main thread, in order (the effects
// tool's trace, the offline renderer and the tests). frame is 1-based; 0 means the
// closing paint.
class PaintObserver {
public:
    virtual ~PaintObserver() = default;
    // Called just before the paint is performed.
    virtual void OnPaint(int32_t frame, PaintSource source, const Rect& src, const Rect& dst) = 0;
    // The worker has ended after frames frames (also counting frames that painted
    // nothing); called on the main thread just before onFinished.
    virtual void OnTransitionEnd(int32_t frames) { (void)frames; }
};

class TransitionEngine {
public:
    // clock paces the frames and seeds the engine's own random source at every start;
    // not owned, it must outlive the engine.
    explicit TransitionEngine(Clock& clock = SystemClock());
    // Abandons a running transition (as Abandon does). Completions still posted are
    // dropped with the engine.
    ~TransitionEngine();
    TransitionEngine(const TransitionEngine&) = delete;
    TransitionEngine& operator=(const TransitionEngine&) = delete;

    // Reveals slide on surface through effect (0 none, 1..116 that effect, anything
    // else a random one), each frame lasting at least frameTime ms, stepSize being the
    // effect's speed. Main thread only; nothing may be running (Running() is false).
    // The slide is copied before this returns. onFinished runs on the main thread
    // after the worker has ended (never for effect 0).
    void Start(DrawSurface& surface, const Raster32& slide, int32_t effect, int32_t frameTime,
               int32_t stepSize, TransitionFinished onFinished);

    // A transition has been started and its worker has not ended yet.
    bool Running() const;
    // Asks the running transition to end after its current frame; it still shows the
    // whole slide with its closing paint.
    void Stop();
    // The same, but the screen keeps the frame on it: no closing paint (the saver is
    // ending).
    void StopLeavingFrame();
    // A stop was asked since the last Start (also after the stopped transition ended).
    bool StopRequested() const;

    // Ends a running transition at once (the application is going away): releases a
    // worker waiting for a paint (the paint is dropped, as are the closing paint and
    // onFinished) and waits for the worker to end. Main thread. Called from inside one
    // of this engine's paints (an observer, a surface), it takes effect once that paint
    // is over; from an observer, the paint it was told of is left out. The engine does
    // it itself when the application object quits or goes away.
    void Abandon();

    // Copies (0, 0, W, H) of the slide one to one onto the surface, at once; the
    // observer sees it as a closing paint. Failures are ignored.
    void PlainCopy(DrawSurface& surface, const Raster32& slide);

    // Observes every paint of this engine's transitions, PlainCopy's too (nullptr
    // removes it). Not owned.
    void SetPaintObserver(PaintObserver* observer);

    // Frames of at least this many pixels are split between the worker and a helper
    // thread (full HD by default); tests lower it to cover the split on small slides.
    void SetRowSplitMinPixels(int64_t pixels);

    // The engine's own random source (random pieces, a random effect), reseeded from
    // the clock at every start; FixSeed on it makes every transition repeat.
    RandomSource& Random();

private:
    struct State;
    // A worker's link reaches the state, weakly: posted paints may outlive the engine.
    friend struct WorkerLink;
    std::shared_ptr<State> state_;
};

} // namespace tessaviro
