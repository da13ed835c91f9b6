#pragma once

// The transition engine's inside, shared by its two halves: TransitionEngine.cpp (the
// engine on the main thread) and TransThread.cpp (the worker). Families see Family.h
// only.

#include "base/Clock.h"
#include "base/Random.h"
#include "trans/Family.h"
#include "trans/TransitionEngine.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class QObject;

namespace tessaviro {

// An engine's flags, read by its workers and written by the main thread without locks.
// The stop flag stays set after the run it stopped, until the next start.
struct EngineFlags {
    std::atomic<bool> Stop{false};
    std::atomic<bool> Running{false};
    std::atomic<bool> SkipFinalPaint{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);

// One worker's connection to its engine, and the hand-over of its paints to the main
// thread. The worker stores its paint request here and sleeps until the main thread
// has performed it. The main thread learns of a request through an event posted to
// its event loop; after performing one it lingers a moment for the next, since a
// frame's paints follow each other within microseconds and a round trip through the
// event loop costs far more than the paint of a thin strip. The hand-over is abandoned
// when the engine abandons its runs (or the posted event is thrown away unperformed):
// no paint will come any more, and the worker must not wait for one.
//
// The engine joins every worker before its state goes, so the references below stay
// valid for as long as a worker runs.
struct WorkerLink {
    WorkerLink(EngineFlags& f, Clock& c, RandomSource& r, QObject* target,
               std::weak_ptr<TransitionEngine::State> owner)
        : flags(f), clock(c), random(r), receiver(target), engine(std::move(owner)) {}

    EngineFlags& flags;
    Clock& clock;
    RandomSource& random;
    // Where the worker posts its paints and its end: an object of the engine's on the
    // main thread, so that what is still posted when the engine goes goes with it.
    QObject* receiver;
    // Reached from posted paints, which may outlive the engine.
    std::weak_ptr<TransitionEngine::State> engine;

    std::mutex lock;
    std::condition_variable toWorker;
    std::condition_variable toMain;
    uint64_t requested = 0;
    uint64_t performed = 0;
    bool failed = false;
    bool abandoned = false;
    bool lingering = false; // the main thread waits in Serve for the next request
    // The request: the worker and its rectangles stay untouched until it is performed.
    TTransThread* worker = nullptr;
    PaintSource source = PaintSource::New;
    int32_t frame = 0;
    // A frame composed in place (ComposeAndPaint): the main thread lends the worker
    // the surface's rows (none: compose into WorkImage), waits until the worker has
    // composed, then shows them.
    const TTransThread::FrameComposer* compose = nullptr;
    bool lent = false;
    PixelRows canvas;
    bool composed = false;
    bool composeFailed = false;
    // A scaled paint (PaintScaledFromNew): the part of NewImage the destination shows.
    bool scaled = false;
    Rect scaledFrom;

    // Any thread: no paint will be performed any more; releases a waiting worker.
    void Abandon();

    // Main thread: performs the pending request, then any that follow within the
    // linger time (TransitionEngine.cpp).
    void Serve();
    // Main thread, with the link locked: performs the request in hand.
    void Perform(TransitionEngine::State& state, std::unique_lock<std::mutex>& guard);

    // The worker's own, for the engine's run: its link, and its closing paint.
    static const std::shared_ptr<WorkerLink>& Of(const TTransThread& worker) { return worker.link_; }
    static void PaintClosing(TTransThread& worker);
};

} // namespace tessaviro
