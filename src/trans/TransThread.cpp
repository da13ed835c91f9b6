// The worker's side of the engine: what a family calls on its TTransThread, and the
// worker's half of the paint hand-over (the main thread's half is in
// TransitionEngine.cpp).

#include "trans/WorkerLink.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tessaviro {

namespace {

// Raised on the worker when a paint cannot be performed; the engine's catch-all ends
// the effect.
struct PaintAbandoned {};
struct PaintFailed {};

// Travels with one posted paint. If the event is destroyed without having run (its
// receiver went away with the engine, or the application with its events), the
// destructor releases the waiting worker.
struct PaintTicket {
    std::shared_ptr<WorkerLink> link;
    bool done = false;

    ~PaintTicket() {
        if (!done) {
            link->Abandon();
        }
    }
};

} // namespace

void WorkerLink::Abandon() {
    std::lock_guard guard(lock);
    abandoned = true;
    toWorker.notify_all();
    toMain.notify_all();
}

void WorkerLink::PaintClosing(TTransThread& worker) {
    worker.frameIndex_ = 0; // observers number the closing paint 0
    worker.SourceRect = worker.DestRect = Rect{0, 0, worker.Width, worker.Height};
    worker.PaintFromNew();
}

TTransThread::TTransThread(std::shared_ptr<WorkerLink> link) : link_(std::move(link)) {}

TTransThread::~TTransThread() = default;

bool TTransThread::Stopped() const {
    return link_->flags.Stop.load();
}

RandomSource& TTransThread::Random() const {
    return link_->random;
}

void TTransThread::Paint(PaintSource source, const FrameComposer* compose, const Rect* scaledFrom) {
    if (SourceRect.IsEmpty() || DestRect.IsEmpty()) {
        return; // paints nothing, so it need not wake the main thread
    }
    WorkerLink& link = *link_;
    std::unique_lock guard(link.lock);
    if (link.abandoned) {
        throw PaintAbandoned{};
    }
    const uint64_t ticket = ++link.requested;
    link.worker = this;
    link.source = source;
    link.frame = frameIndex_;
    link.compose = compose;
    link.scaled = scaledFrom != nullptr;
    link.scaledFrom = scaledFrom != nullptr ? *scaledFrom : Rect{};
    link.lent = false;
    link.composed = false;
    link.composeFailed = false;
    if (link.lingering) {
        link.toMain.notify_one();
    } else {
        // Posted without holding the lock: an event that cannot be delivered is
        // destroyed at once, and its ticket then abandons the link.
        guard.unlock();
        auto pass = std::make_shared<PaintTicket>();
        pass->link = link_; // the posted event holds the only reference to pass
        QMetaObject::invokeMethod(
            link.receiver,
            [pass = std::move(pass)] {
                pass->done = true;
                pass->link->Serve();
            },
            Qt::QueuedConnection);
        guard.lock();
    }
    if (compose != nullptr) {
        link.toWorker.wait(guard, [&] { return link.lent || link.performed >= ticket || link.abandoned; });
        if (link.lent && !link.abandoned) {
            PixelRows target = link.canvas.Bits != nullptr ? link.canvas : WorkImage.Rows();
            // A screen larger than the slide keeps the rest, as a paint from WorkImage would.
            target.Width = std::min(target.Width, Width);
            target.Height = std::min(target.Height, Height);
            guard.unlock();
            bool ok = true;
            try {
                (*compose)(target);
            } catch (...) {
                ok = false; // reported below, once the main thread has let go of the canvas
            }
            guard.lock();
            link.composed = true;
            link.composeFailed = !ok;
            link.toMain.notify_all();
        }
    }
    link.toWorker.wait(guard, [&] { return link.performed >= ticket || link.abandoned; });
    if (link.performed < ticket) {
        throw PaintAbandoned{};
    }
    if (link.failed) {
        throw PaintFailed{};
    }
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
    FrameStartTick = link_->clock.TickCount();
    ++frameIndex_;
}

void TTransThread::WaitFrame() {
    // With a frame time of 0 (tools, benchmarks) the sleep has zero length and frames
    // follow each other at once.
    const int32_t slice = std::min(FrameTime, 1);
    Clock& clock = link_->clock;
    do {
        if (slice > 0) {
            clock.Sleep(slice);
        }
        const int32_t elapsed = static_cast<int32_t>(clock.TickCount() - FrameStartTick);
        if (std::llabs(int64_t{elapsed}) >= FrameTime) {
            return;
        }
    } while (!Stopped());
}

} // namespace tessaviro
