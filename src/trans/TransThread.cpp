#include "trans/TransThread.h"

#include "base/Random.h"
#include "trans/Effects.h"
#include "trans/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tessaviro {

namespace {

// Raised on the worker when a paint cannot be performed; the catch-all ends the effect.
struct PaintAbandoned {};
struct PaintFailed {};

std::atomic<PaintObserver*> Observer{nullptr};

} // namespace

// The hand-over between one worker and the main thread. The worker stores its paint
// request here and sleeps until the main thread has performed it. The main thread
// learns of a request through an event posted to its event loop; after performing one
// it lingers a moment for the next, since a frame's paints follow each other within
// microseconds and a round trip through the event loop costs far more than the
// paint of a thin strip. The hand-over is abandoned when the application goes away
// (or the posted event is thrown away unperformed): no paint will come any more, and
// the worker must not wait for one.
struct PaintChannel {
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
    QObject* mainThread = nullptr; // the application object: where paints and the end are posted

    void Abandon() {
        std::lock_guard guard(lock);
        abandoned = true;
        toWorker.notify_all();
        toMain.notify_all();
    }

    // Main thread: performs the pending request, then any that follow within the
    // linger time.
    void Serve();
};

namespace {

// How long the main thread waits for a frame's next paint before it returns to its
// event loop; short enough that input and timers never notice.
constexpr auto LingerTime = std::chrono::microseconds(150);

// Travels with one posted event. If the event is destroyed without having run (the
// application object went away with it), its destructor releases the waiting worker.
struct PaintTicket {
    std::shared_ptr<PaintChannel> channel;
    bool done = false;

    ~PaintTicket() {
        if (!done) {
            channel->Abandon();
        }
    }
};

// Main thread, with the channel locked; the worker waits for the request meanwhile.
void PerformPaint(PaintChannel& ch, std::unique_lock<std::mutex>& guard) {
    TTransThread& w = *ch.worker;
    try {
        const Raster32& raster = ch.source == PaintSource::New   ? w.NewImage
                                 : ch.source == PaintSource::Old ? w.OldImage
                                                                 : w.WorkImage;
        if (PaintObserver* observer = Observer.load()) {
            observer->OnPaint(ch.frame, ch.source, w.SourceRect, w.DestRect);
        }
        if (ch.scaled) {
            w.Surface->CopyFrom(w.NewImage, ch.scaledFrom, w.DestRect);
            return;
        }
        if (ch.compose == nullptr) {
            w.Surface->CopyFrom(raster, w.SourceRect, w.DestRect);
            return;
        }
        // Taking the rows detaches the canvas here, on the thread that owns it.
        Raster32* canvas = w.Surface->Canvas();
        ch.canvas = canvas != nullptr ? canvas->Rows() : PixelRows{};
        ch.lent = true;
        ch.toWorker.notify_all();
        ch.toMain.wait(guard, [&ch] { return ch.composed || ch.abandoned; });
        if (ch.abandoned || ch.composeFailed) {
            ch.failed = true;
            return;
        }
        if (ch.canvas.Bits != nullptr) {
            w.Surface->ShowCanvas(w.DestRect);
        } else {
            w.Surface->CopyFrom(raster, w.SourceRect, w.DestRect);
        }
    } catch (...) {
        ch.failed = true;
    }
}

} // namespace

namespace {
// Set while the main thread performs paints. A surface or observer that, inside a
// paint, makes the application quit must not abandon the channel it is being served
// from: the abandon waits until the paint is over.
thread_local bool ServingPaints = false;
} // namespace

class ProcessEngine {
public:
    struct Run {
        uint64_t id = 0;
        std::thread thread;
        std::shared_ptr<PaintChannel> channel;
    };

    static ProcessEngine& Instance() {
        static ProcessEngine engine;
        return engine;
    }

    ~ProcessEngine() { Abandon(); }

    void Start(DrawSurface& surface, const Raster32& slide, int32_t effect, int32_t frameTime,
               TransitionFinished onFinished, const TransitionContext& context);
    void Abandon();
    // The application object is being destroyed: abandon, and hook the next one anew.
    void ApplicationGone() {
        Abandon();
        hooked_ = nullptr;
    }
    static void Paint(TTransThread& worker, PaintSource source, const TTransThread::FrameComposer* compose,
                      const Rect* scaledFrom);
    bool AbandonPending() const { return abandonRequested_; }

private:
    static void Execute(std::unique_ptr<TTransThread> worker, TransitionFinished onFinished, uint64_t id);
    void Finish(uint64_t id, int32_t frames, TransitionFinished onFinished);
    void HookApplication(QCoreApplication* app);

    std::vector<Run> runs_; // main thread only
    uint64_t nextId_ = 1;
    bool abandonRequested_ = false;
    QCoreApplication* hooked_ = nullptr;
};

void PaintChannel::Serve() {
    {
        std::unique_lock guard(lock);
        ServingPaints = true;
        // The worker is blocked until its request is performed, so its rasters and
        // rectangles may be read here without further locking; once the channel is
        // abandoned the worker may be gone, and nothing is touched.
        ProcessEngine& engine = ProcessEngine::Instance();
        while (!abandoned && !engine.AbandonPending() && requested > performed) {
            PerformPaint(*this, guard);
            performed = requested;
            toWorker.notify_all();
            if (engine.AbandonPending()) {
                break;
            }
            lingering = true;
            toMain.wait_for(guard, LingerTime, [this] { return abandoned || requested > performed; });
            lingering = false;
        }
        ServingPaints = false;
    }
    if (ProcessEngine::Instance().AbandonPending()) {
        ProcessEngine::Instance().Abandon();
    }
}

namespace {

void AbandonAtApplicationEnd() {
    ProcessEngine::Instance().Abandon();
}
void AbandonAtApplicationDestruction() {
    ProcessEngine::Instance().ApplicationGone();
}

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

void ProcessEngine::HookApplication(QCoreApplication* app) {
    if (hooked_ == app) {
        return;
    }
    hooked_ = app;
    // Once the event loop has stopped nobody performs paints any more; a worker
    // waiting for one would wait forever and keep the process from ending.
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, &AbandonAtApplicationEnd);
    qAddPostRoutine(&AbandonAtApplicationDestruction);
}

void ProcessEngine::Start(DrawSurface& surface, const Raster32& slide, int32_t effect, int32_t frameTime,
                             TransitionFinished onFinished, const TransitionContext& context) {
    QCoreApplication* app = QCoreApplication::instance();
    auto worker = std::make_unique<TTransThread>();
    worker->context_ = context;
    worker->Effect = effect;
    worker->FrameTime = frameTime;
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
        TransitionRunning = false;
        if (app != nullptr && onFinished) {
            QMetaObject::invokeMethod(app, std::move(onFinished), Qt::QueuedConnection);
        }
        return;
    }
    HookApplication(app);

    auto channel = std::make_shared<PaintChannel>();
    channel->mainThread = app;
    worker->channel_ = channel;
    const uint64_t id = nextId_++;
    runs_.reserve(runs_.size() + 1); // so that recording a started thread cannot fail
    try {
        std::thread thread(&ProcessEngine::Execute, std::move(worker), std::move(onFinished), id);
        runs_.push_back({id, std::move(thread), std::move(channel)});
    } catch (...) {
        // The thread could not be started: the worker and its rasters are already gone.
        PlainCopy(surface, slide);
        TransitionRunning = false;
    }
}

void ProcessEngine::Execute(std::unique_ptr<TTransThread> worker, TransitionFinished onFinished,
                               uint64_t id) {
    TTransThread& w = *worker;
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
        frames = w.frameIndex_;
        if (!SkipFinalPaint) {
            w.frameIndex_ = 0; // observers number the closing paint 0
            w.SourceRect = w.DestRect = Rect{0, 0, w.Width, w.Height};
            w.PaintFromNew();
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
    std::shared_ptr<PaintChannel> channel = std::move(w.channel_);
    worker.reset(); // releases the three rasters
    TransitionRunning = false;

    std::lock_guard guard(channel->lock);
    if (!channel->abandoned) {
        QMetaObject::invokeMethod(
            channel->mainThread,
            [id, frames, onFinished = std::move(onFinished)]() mutable {
                ProcessEngine::Instance().Finish(id, frames, std::move(onFinished));
            },
            Qt::QueuedConnection);
    }
}

void ProcessEngine::Finish(uint64_t id, int32_t frames, TransitionFinished onFinished) {
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
        if (it->id == id) {
            it->thread.join(); // the worker has posted this as its very last act
            runs_.erase(it);
            if (PaintObserver* observer = Observer.load()) {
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

void ProcessEngine::Abandon() {
    if (runs_.empty()) {
        return;
    }
    StopFlag = true;
    if (ServingPaints) {
        abandonRequested_ = true; // done by Serve once the paint in hand is over
        return;
    }
    abandonRequested_ = false;
    std::vector<Run> runs = std::move(runs_);
    runs_.clear();
    for (Run& run : runs) {
        run.channel->Abandon();
        if (run.thread.joinable()) {
            run.thread.join();
        }
    }
}

void ProcessEngine::Paint(TTransThread& worker, PaintSource source,
                             const TTransThread::FrameComposer* compose, const Rect* scaledFrom) {
    if (worker.SourceRect.IsEmpty() || worker.DestRect.IsEmpty()) {
        return; // paints nothing, so it need not wake the main thread
    }
    const std::shared_ptr<PaintChannel>& channel = worker.channel_;
    if (!channel) {
        throw PaintAbandoned{};
    }
    std::unique_lock guard(channel->lock);
    if (channel->abandoned) {
        throw PaintAbandoned{};
    }
    const uint64_t ticket = ++channel->requested;
    channel->worker = &worker;
    channel->source = source;
    channel->frame = worker.frameIndex_;
    channel->compose = compose;
    channel->scaled = scaledFrom != nullptr;
    channel->scaledFrom = scaledFrom != nullptr ? *scaledFrom : Rect{};
    channel->lent = false;
    channel->composed = false;
    channel->composeFailed = false;
    if (channel->lingering) {
        channel->toMain.notify_one();
    } else {
        // Posted without holding the lock: an event that cannot be delivered is
        // destroyed at once, and its ticket then abandons the channel.
        guard.unlock();
        auto pass = std::make_shared<PaintTicket>();
        pass->channel = channel; // the posted event holds the only reference to pass
        QMetaObject::invokeMethod(
            channel->mainThread,
            [pass = std::move(pass)] {
                pass->done = true;
                pass->channel->Serve();
            },
            Qt::QueuedConnection);
        guard.lock();
    }
    if (compose != nullptr) {
        channel->toWorker.wait(
            guard, [&] { return channel->lent || channel->performed >= ticket || channel->abandoned; });
        if (channel->lent && !channel->abandoned) {
            PixelRows target = channel->canvas.Bits != nullptr ? channel->canvas : worker.WorkImage.Rows();
            // A screen larger than the slide keeps the rest, as a paint from WorkImage would.
            target.Width = std::min(target.Width, worker.Width);
            target.Height = std::min(target.Height, worker.Height);
            guard.unlock();
            bool ok = true;
            try {
                (*compose)(target);
            } catch (...) {
                ok = false; // reported below, once the main thread has let go of the canvas
            }
            guard.lock();
            channel->composed = true;
            channel->composeFailed = !ok;
            channel->toMain.notify_all();
        }
    }
    channel->toWorker.wait(guard, [&] { return channel->performed >= ticket || channel->abandoned; });
    if (channel->performed < ticket) {
        throw PaintAbandoned{};
    }
    if (channel->failed) {
        throw PaintFailed{};
    }
}

void TTransThread::Paint(PaintSource source, const FrameComposer* compose, const Rect* scaledFrom) {
    ProcessEngine::Paint(*this, source, compose, scaledFrom);
}

void TTransThread::PaintScaledFromNew(const Rect& src, const Rect& dst) {
    if (dst.Right > Width || dst.Bottom > Height) {
        // Past the slide: WorkImage clips the drawing to the slide, the surface would not.
        WorkImage.CopyFrom(NewImage, src, dst);
        PaintWork(dst, dst);
        return;
    }
    SourceRect = DestRect = dst;
    Paint(PaintSource::Work, nullptr, &src);
}

void TTransThread::ComposeAndPaint(const Rect& rect, const FrameComposer& compose) {
    SourceRect = DestRect = rect;
    Paint(PaintSource::Work, &compose);
}

void TTransThread::StartFrame() {
    FrameStartTick = context_.clock->TickCount();
    ++frameIndex_;
}

void TTransThread::WaitFrame() {
    // With a frame time of 0 (tools, benchmarks) the sleep has zero length and frames
    // follow each other at once.
    const int32_t slice = std::min(FrameTime, 1);
    Clock& clock = *context_.clock;
    do {
        if (slice > 0) {
            clock.Sleep(slice);
        }
        const int32_t elapsed = static_cast<int32_t>(clock.TickCount() - FrameStartTick);
        if (std::llabs(int64_t{elapsed}) >= FrameTime) {
            return;
        }
    } while (!StopFlag);
}

void StartTransition(DrawSurface& surface, const Raster32& slide, int32_t effect, int32_t frameTime,
                     int32_t stepSize, TransitionFinished onFinished, const TransitionContext& context) {
    context.random->SeedFromClock(*context.clock);
    StopFlag = false;
    TransitionRunning = true;
    // Every family divides by the step size; a damaged speed setting must not crash.
    StepSize = std::max(stepSize, 1);
    if (effect == 0) {
        PlainCopy(surface, slide);
        TransitionRunning = false;
        return;
    }
    ProcessEngine::Instance().Start(surface, slide, effect, frameTime, std::move(onFinished), context);
}

void PlainCopy(DrawSurface& surface, const Raster32& slide) {
    const Rect all{0, 0, slide.Width(), slide.Height()};
    try {
        if (PaintObserver* observer = Observer.load()) {
            observer->OnPaint(0, PaintSource::New, all, all);
        }
        surface.CopyFrom(slide, all, all);
    } catch (...) {
        // A failed copy leaves the screen as it was; nothing to report.
    }
}

void SetPaintObserver(PaintObserver* observer) {
    Observer = observer;
}

void AbandonTransitions() {
    ProcessEngine::Instance().Abandon();
}

} // namespace tessaviro
