#pragma once

// The transition engine as its users see it: the saver's show, the settings dialog's
// preview, the tools and the tests each own one (or are handed one), so that two
// shows in one process never share a stop flag, a random source or an observer.

#include "base/Clock.h"
#include "base/Random.h"
#include "draw/DrawSurface.h"
#include "draw/Raster32.h"
#include "trans/TransThread.h"

#include <cstdint>
#include <memory>

namespace tessaviro {

class TransitionEngine {
public:
    // clock paces the frames and seeds the engine's own random source at every start.
    explicit TransitionEngine(Clock& clock = SystemClock());
    // Abandons a running transition (as Abandon does).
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
    // A stop was asked since the last Start.
    bool StopRequested() const;

    // Ends a running transition at once (the application is going away): releases a
    // worker waiting for a paint (the paint is dropped, as are the closing paint and
    // onFinished) and waits for the worker to end. Main thread.
    void Abandon();

    // Copies (0, 0, W, H) of the slide one to one onto the surface, at once; the
    // observer sees it as a closing paint. Failures are ignored.
    void PlainCopy(DrawSurface& surface, const Raster32& slide);

    // Observes every paint of this engine's transitions (nullptr removes it). Not owned.
    void SetPaintObserver(PaintObserver* observer);

    // Frames of at least this many pixels are split between the worker and a helper
    // thread (full HD by default); tests lower it to cover the split on small slides.
    void SetRowSplitMinPixels(int64_t pixels);

    // The engine's own random source (random pieces, a random effect), reseeded from
    // the clock at every start; FixSeed on it makes every transition repeat.
    RandomSource& Random();
    Clock& TimeSource() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tessaviro
