// The engine on the main thread: starting a worker, performing its paints, its end,
// and abandoning it when the application goes away. The worker's side is in
// TransThread.cpp.

#include "trans/TransitionEngine.h"

#include "trans/Effects.h"
#include "trans/Log.h"
#include "trans/RowHelper.h"
#include "trans/WorkerLink.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace tessaviro {

struct TransitionEngine::State {
    struct Run {
        uint64_t id = 0;
        std::thread thread;
        std::shared_ptr<WorkerLink> link;
    };

    explicit State(Clock& c) : clock(c), context(std::make_unique<QObject>()) {}
    ~State() { Abandon(); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void Start(const std::shared_ptr<State>& self, DrawSurface& surface, const Raster32& slide,
               int32_t effect, int32_t frameTime, int32_t stepSize, TransitionFinished onFinished);
    static void Execute(std::unique_ptr<TTransThread> worker, TransitionFinished onFinished, uint64_t id);
    void Finish(uint64_t id, int32_t frames, TransitionFinished onFinished);
    void Abandon();
    void HookApplication(QCoreApplication* app);
    void PlainCopy(DrawSurface& surface, const Raster32& slide);

    Clock& clock;
    RandomSource random;
    EngineFlags flags;
    // The rest is the main thread's only.
    PaintObserver* observer = nullptr;
    int64_t rowSplitMinPixels = DefaultRowSplitMinPixels;
    std::vector<Run> runs;
    uint64_t nextId = 1;
    // The main thread performs one of this engine's paints: an abandon asked meanwhile
    // (abandonRequested) waits until the paint is over.
    bool serving = false;
    bool abandonRequested = false;
    QCoreApplication* hooked = nullptr;
    // Receives the workers' paints and ends, and holds the connections to the
    // application: whatever is still posted or connected goes with the engine. Last,
    // so that it goes first.
    std::unique_ptr<QObject> context;
};

namespace {

// How long the main thread waits for a frame's next paint before it returns to its
// event loop; short enough that input and timers never notice.
constexpr auto LingerTime = std::chrono::microseconds(150);

bool BuildWorker(TTransThread& worker, DrawSurface& surface, const Raster32& slide) {
    const int32_t w = slide.Width();
    const int32_t h = slide.Height();
    if (slide.IsEmpty()) {
        return false;
    }
    // A deep copy: the caller may write into its raster while the worker still reads ours.
    worker.NewImage = slide.Copy();
    worker.OldImage.SetSize(w, h);
    worker.WorkImage.SetSize(w, h);
    if (worker.NewImage.IsEmpty() || worker.OldImage.IsEmpty() || worker.WorkImage.IsEmpty()) {
        return false; // out of memory for one of the rasters
    }
    surface.ReadInto({0, 0, w, h}, worker.OldImage);
    worker.Width = w;
    worker.Height = h;
    worker.Surface = &surface;
    return true;
}

} // namespace

void WorkerLink::Perform(TransitionEngine::State& state, std::unique_lock<std::mutex>& guard) {
    TTransThread& w = *worker;
    try {
        const Raster32& raster = source == PaintSource::New   ? w.NewImage
                                 : source == PaintSource::Old ? w.OldImage
                                                              : w.WorkImage;
        if (state.observer != nullptr) {
            state.observer->OnPaint(frame, source, w.SourceRect, w.DestRect);
            if (state.abandonRequested) {
                // The observer abandoned the engine (its owner may be going): nothing
                // it may have taken with it is touched any more.
                return;
            }
        }
        if (scaled) {
            w.Surface->CopyFrom(w.NewImage, scaledFrom, w.DestRect);
            return;
        }
        if (compose == nullptr) {
            w.Surface->CopyFrom(raster, w.SourceRect, w.DestRect);
            return;
        }
        // Taking the rows detaches the canvas here, on the thread that owns it.
        Raster32* target = w.Surface->Canvas();
        canvas = target != nullptr ? target->Rows() : PixelRows{};
        lent = true;
        toWorker.notify_all();
        toMain.wait(guard, [this] { return composed || abandoned; });
        if (abandoned || composeFailed) {
            failed = true;
            return;
        }
        if (canvas.Bits != nullptr) {
            w.Surface->ShowCanvas(w.DestRect);
        } else {
            w.Surface->CopyFrom(raster, w.SourceRect, w.DestRect);
        }
    } catch (...) {
        failed = true;
    }
}

void WorkerLink::Serve() {
    // Held to the end: the paint in hand may destroy the engine, whose abandon then
    // waits here until the paint is over.
    const std::shared_ptr<TransitionEngine::State> state = engine.lock();
    if (!state) {
        return; // the engine is gone, and its abandon released the worker
    }
    {
        std::unique_lock guard(lock);
        // The worker is blocked until its request is performed, so its rasters and
        // rectangles may be read here without further locking; once the link is
        // abandoned the worker may be gone, and nothing is touched.
        const bool outer = std::exchange(state->serving, true);
        while (!abandoned && !state->abandonRequested && requested > performed) {
            Perform(*state, guard);
            performed = requested;
            toWorker.notify_all();
            if (state->abandonRequested) {
                break;
            }
            lingering = true;
            toMain.wait_for(guard, LingerTime, [this] { return abandoned || requested > performed; });
            lingering = false;
        }
        state->serving = outer;
    }
    if (state->abandonRequested) {
        state->Abandon();
    }
}

void TransitionEngine::State::HookApplication(QCoreApplication* app) {
    if (hooked == app) {
        return;
    }
    hooked = app;
    // Once the event loop has stopped nobody performs paints any more; a worker
    // waiting for one would wait forever and keep the process from ending. The
    // connections go with the context, so they never outlive the engine.
    QObject::connect(app, &QCoreApplication::aboutToQuit, context.get(), [this] { Abandon(); });
    QObject::connect(app, &QObject::destroyed, context.get(), [this] {
        Abandon();
        hooked = nullptr; // a later application is hooked anew
    });
}

void TransitionEngine::State::Start(const std::shared_ptr<State>& self, DrawSurface& surface,
                                    const Raster32& slide, int32_t effect, int32_t frameTime,
                                    int32_t stepSize, TransitionFinished onFinished) {
    QCoreApplication* app = QCoreApplication::instance();
    auto link = std::make_shared<WorkerLink>(flags, clock, random, context.get(), self);
    auto worker = std::make_unique<TTransThread>(link);
    worker->Effect = effect;
    worker->FrameTime = frameTime;
    worker->StepSize = stepSize;
    worker->RowSplitMinPixels = rowSplitMinPixels;
    bool built = false;
    try {
        built = app != nullptr && BuildWorker(*worker, surface, slide);
    } catch (...) {
        built = false;
    }
    if (!built) {
        // No worker can run (no rasters, no event loop to paint from): show the slide
        // at once and report the end as a finished transition would, so that a caller
        // waiting for the end (the slide timer) carries on.
        worker.reset();
        PlainCopy(surface, slide);
        flags.Running = false;
        if (app != nullptr && onFinished) {
            QMetaObject::invokeMethod(context.get(), std::move(onFinished), Qt::QueuedConnection);
        }
        return;
    }
    HookApplication(app);

    const uint64_t id = nextId++;
    runs.reserve(runs.size() + 1); // so that recording a started thread cannot fail
    try {
        std::thread thread(&State::Execute, std::move(worker), std::move(onFinished), id);
        runs.push_back({id, std::move(thread), std::move(link)});
    } catch (...) {
        // The thread could not be started: the worker and its rasters are already gone.
        PlainCopy(surface, slide);
        flags.Running = false;
    }
}

void TransitionEngine::State::Execute(std::unique_ptr<TTransThread> worker, TransitionFinished onFinished,
                                      uint64_t id) {
    TTransThread& w = *worker;
    const std::shared_ptr<WorkerLink> link = WorkerLink::Of(w);
    int32_t frames = 0;
    const auto started = std::chrono::steady_clock::now();
    try {
        if (w.Effect < 0 || w.Effect > EffectCount) {
            w.Effect = w.Random().Below(EffectCount) + 1;
        }
        w.SourceRect = w.DestRect = Rect{};
        const FamilyCall call = FamilyFor(w.Effect);
        if (call.Routine != nullptr) {
            call.Routine(w, call.SubIndex);
        }
        frames = w.FrameIndex();
        if (!link->flags.SkipFinalPaint) {
            WorkerLink::PaintClosing(w);
        }
    } catch (...) {
        // A failure inside an effect or a paint ends the transition quietly; the screen
        // keeps what the last paint left.
    }
    // How long the transition really took against its frames' minimum (the frame
    // pacing benchmark reads this line).
    qCInfo(lcTrans, "effect %d: %d frames in %.1f ms, at least %d ms a frame", static_cast<int>(w.Effect),
           static_cast<int>(frames),
           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(),
           static_cast<int>(w.FrameTime));
    worker.reset(); // releases the three rasters
    link->flags.Running = false;

    std::lock_guard guard(link->lock);
    if (!link->abandoned) {
        QMetaObject::invokeMethod(
            link->receiver,
            [engine = link->engine, id, frames, onFinished = std::move(onFinished)]() mutable {
                if (const std::shared_ptr<State> state = engine.lock()) {
                    state->Finish(id, frames, std::move(onFinished));
                }
            },
            Qt::QueuedConnection);
    }
}

void TransitionEngine::State::Finish(uint64_t id, int32_t frames, TransitionFinished onFinished) {
    for (auto it = runs.begin(); it != runs.end(); ++it) {
        if (it->id == id) {
            it->thread.join(); // the worker has posted this as its very last act
            runs.erase(it);
            if (observer != nullptr) {
                observer->OnTransitionEnd(frames);
            }
            if (onFinished) {
                onFinished();
            }
            return;
        }
    }
    // Not found: the run was abandoned, and its end is no longer reported.
}

void TransitionEngine::State::Abandon() {
    if (runs.empty()) {
        return;
    }
    flags.Stop = true;
    if (serving) {
        abandonRequested = true; // done by Serve once the paint in hand is over
        return;
    }
    abandonRequested = false;
    std::vector<Run> taken = std::move(runs);
    runs.clear();
    for (Run& run : taken) {
        run.link->Abandon();
        if (run.thread.joinable()) {
            run.thread.join();
        }
    }
}

void TransitionEngine::State::PlainCopy(DrawSurface& surface, const Raster32& slide) {
    const Rect all{0, 0, slide.Width(), slide.Height()};
    try {
        if (observer != nullptr) {
            observer->OnPaint(0, PaintSource::New, all, all);
        }
        surface.CopyFrom(slide, all, all);
    } catch (...) {
        // A failed copy leaves the screen as it was; nothing to report.
    }
}

TransitionEngine::TransitionEngine(Clock& clock) : state_(std::make_shared<State>(clock)) {}

TransitionEngine::~TransitionEngine() {
    // From inside one of this engine's paints the abandon waits for the paint to end;
    // the serving paint holds the state until then.
    state_->Abandon();
}

void TransitionEngine::Start(DrawSurface& surface, const Raster32& slide, int32_t effect, int32_t frameTime,
                             int32_t stepSize, TransitionFinished onFinished) {
    State& s = *state_;
    s.random.SeedFromClock(s.clock);
    s.flags.Stop = false;
    s.flags.SkipFinalPaint = false;
    s.flags.Running = true;
    if (effect == 0) {
        s.PlainCopy(surface, slide);
        s.flags.Running = false;
        return;
    }
    // Every family divides by the step size; a damaged speed setting must not crash.
    s.Start(state_, surface, slide, effect, frameTime, std::max(stepSize, 1), std::move(onFinished));
}

bool TransitionEngine::Running() const {
    return state_->flags.Running;
}

void TransitionEngine::Stop() {
    state_->flags.Stop = true;
}

void TransitionEngine::StopLeavingFrame() {
    state_->flags.SkipFinalPaint = true;
    state_->flags.Stop = true;
}

bool TransitionEngine::StopRequested() const {
    return state_->flags.Stop;
}

void TransitionEngine::Abandon() {
    state_->Abandon();
}

void TransitionEngine::PlainCopy(DrawSurface& surface, const Raster32& slide) {
    state_->PlainCopy(surface, slide);
}

void TransitionEngine::SetPaintObserver(PaintObserver* observer) {
    state_->observer = observer;
}

void TransitionEngine::SetRowSplitMinPixels(int64_t pixels) {
    state_->rowSplitMinPixels = pixels;
}

RandomSource& TransitionEngine::Random() {
    return state_->random;
}

} // namespace tessaviro
