#include "platform/WallpaperApplier.h"

#include "platform/WallpaperTool.h"

#include <QCoreApplication>
#include <QThread>

namespace tessaviro {

WallpaperApplier::WallpaperApplier(QObject* parent)
    : QObject(parent), worker_(QThread::create([this] { Work(); })) {
    worker_->setObjectName(QStringLiteral("wallpaper"));
    worker_->start();
}

WallpaperApplier::~WallpaperApplier() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_->wait();
}

void WallpaperApplier::Apply(const QString& imagePath, bool stretched) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({imagePath, stretched});
    }
    changed_.notify_all();
}

void WallpaperApplier::WaitForIdle() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }
    // The worker posts a failure before it reports itself idle, so every failure of the
    // jobs waited for is in this thread's queue now.
    if (QThread::currentThread() == thread()) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

void WallpaperApplier::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (queue_.empty()) {
            return; // stopping, and every queued job has run
        }
        const Job job = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        if (!ApplyWallpaper(job.imagePath, job.stretched)) {
            // Emitted from this object's own thread; dropped if the object goes first.
            QMetaObject::invokeMethod(
                this, [this, path = job.imagePath] { emit Failed(path); }, Qt::QueuedConnection);
        }
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

} // namespace tessaviro
