#include "core/ThumbnailLoader.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace tessaviro::studio {
namespace {

// Thumbnails kept in memory, in KiB: a few thousand at 160 x 90, or the 500 photos of a
// big project on a high-density screen.
constexpr int CacheKiB = 192 * 1024;

// The pool's threads run at a lower weight than the window's thread: with every core
// decoding, the main thread would otherwise wait its turn behind them and the window
// stall for a tenth of a second or more. QThread's priorities do nothing for ordinary
// threads on Linux, but a thread's nice value is its own there.
constexpr int DecoderNice = 10;

void LowerThisThreadsWeight() {
    thread_local bool lowered = false;
    if (!lowered) {
        lowered = true;
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), DecoderNice);
    }
}

} // namespace

struct ThumbnailLoader::Job {
    QString Path;
    ThumbnailBox Box;
    QString Key;
    // Raised when no request waits for the job any more: it stops, or is never begun.
    std::atomic<bool> Cancel{false};
    // The requests this job answers (main thread only): asking for a file being made
    // already joins its job.
    std::vector<ThumbnailId> Ids;
};

ThumbnailLoader::ThumbnailLoader(QObject* parent) : QObject(parent), cache_(CacheKiB) {
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

ThumbnailLoader::~ThumbnailLoader() {
    CancelAll();
    pool_.waitForDone();
}

void ThumbnailLoader::SetBox(const ThumbnailBox& box) {
    box_ = box;
}

QString ThumbnailLoader::CacheKey(const QString& path, const ThumbnailBox& box) const {
    const QFileInfo info(path);
    const QSize pixels = box.DevicePixels();
    return QStringLiteral("%1\n%2x%3@%4\n%5:%6")
        .arg(info.absoluteFilePath())
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(box.DevicePixelRatio)
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.size());
}

ThumbnailId ThumbnailLoader::Request(const QString& path) {
    const ThumbnailId id = nextId_++;
    const QString key = CacheKey(path, box_);
    if (const Thumbnail* cached = cache_.object(key)) {
        ReadyThumbnail ready{id, *cached};
        ready.Thumb.Path = path; // as asked, which may name the file another way
        ready_.push_back(std::move(ready));
        ScheduleDelivery();
        return id;
    }
    waiting_.emplace(id, key);
    if (auto running = jobs_.find(key); running != jobs_.end()) {
        running->second->Ids.push_back(id);
        return id;
    }
    auto job = std::make_shared<Job>();
    job->Path = path;
    job->Box = box_;
    job->Key = key;
    job->Ids.push_back(id);
    jobs_.emplace(key, job);
    Start(job);
    return id;
}

void ThumbnailLoader::Start(const std::shared_ptr<Job>& job) {
    pool_.start([this, job] {
        LowerThisThreadsWeight();
        if (job->Cancel.load()) {
            return;
        }
        Thumbnail thumb = MakeThumbnail(job->Path, job->Box, &job->Cancel);
        if (job->Cancel.load()) {
            return;
        }
        Finish(job, std::move(thumb));
    });
}

void ThumbnailLoader::Finish(std::shared_ptr<Job> job, Thumbnail thumb) {
    {
        const std::lock_guard lock(finishedMutex_);
        finished_.push_back({std::move(job), std::move(thumb)});
    }
    ScheduleDelivery();
}

void ThumbnailLoader::ScheduleDelivery() {
    {
        const std::lock_guard lock(finishedMutex_);
        if (deliveryPosted_) {
            return;
        }
        deliveryPosted_ = true;
    }
    // Queued even on the main thread: results are delivered from the event loop, never
    // from inside Request. Dropped by Qt if the loader is gone by then.
    QMetaObject::invokeMethod(this, &ThumbnailLoader::Deliver, Qt::QueuedConnection);
}

void ThumbnailLoader::Deliver() {
    // Finished jobs become results (one per request they answer) until there are enough
    // for a batch; the rest wait in their queue.
    while (ready_.size() < static_cast<size_t>(MaxBatch)) {
        Finished done;
        {
            const std::lock_guard lock(finishedMutex_);
            if (finished_.empty()) {
                break;
            }
            done = std::move(finished_.front());
            finished_.pop_front();
        }
        const std::shared_ptr<Job>& job = done.Of;
        if (job->Cancel.load()) {
            continue; // cancelled after it was finished; no longer in jobs_
        }
        cache_.insert(job->Key, std::make_unique<Thumbnail>(done.Thumb).release(),
                      std::max<qsizetype>(1, done.Thumb.Image.sizeInBytes() / 1024));
        if (auto it = jobs_.find(job->Key); it != jobs_.end() && it->second == job) {
            jobs_.erase(it);
        }
        for (const ThumbnailId id : job->Ids) {
            waiting_.erase(id);
            ready_.push_back({id, done.Thumb});
        }
    }
    QList<ReadyThumbnail> batch;
    while (!ready_.empty() && batch.size() < MaxBatch) {
        batch.append(std::move(ready_.front()));
        ready_.pop_front();
    }
    bool more = !ready_.empty();
    {
        const std::lock_guard lock(finishedMutex_);
        deliveryPosted_ = false;
        more = more || !finished_.empty();
    }
    // The next batch after the event loop has drawn and handled input.
    if (more) {
        ScheduleDelivery();
    }
    if (batch.isEmpty()) {
        return;
    }
    emit ThumbnailsReady(batch);
    if (PendingCount() == 0) {
        emit AllDelivered();
    }
}

void ThumbnailLoader::Cancel(ThumbnailId id) {
    if (auto waiting = waiting_.find(id); waiting != waiting_.end()) {
        if (auto running = jobs_.find(waiting->second); running != jobs_.end()) {
            Job& job = *running->second;
            std::erase(job.Ids, id);
            if (job.Ids.empty()) {
                job.Cancel.store(true);
                jobs_.erase(running);
            }
        }
        waiting_.erase(waiting);
        return;
    }
    std::erase_if(ready_, [id](const ReadyThumbnail& ready) { return ready.Id == id; });
}

void ThumbnailLoader::CancelPath(const QString& path) {
    std::vector<ThumbnailId> ids;
    for (const auto& [key, job] : jobs_) {
        if (job->Path == path) {
            ids.insert(ids.end(), job->Ids.begin(), job->Ids.end());
        }
    }
    for (const ThumbnailId id : ids) {
        Cancel(id);
    }
    std::erase_if(ready_, [&path](const ReadyThumbnail& ready) { return ready.Thumb.Path == path; });
}

void ThumbnailLoader::CancelAll() {
    for (const auto& [key, job] : jobs_) {
        job->Cancel.store(true);
        job->Ids.clear();
    }
    jobs_.clear();
    waiting_.clear();
    ready_.clear();
    // Jobs not yet begun are dropped at once rather than each waking to find itself
    // cancelled.
    pool_.clear();
}

int ThumbnailLoader::PendingCount() const {
    return static_cast<int>(waiting_.size() + ready_.size());
}

std::optional<Thumbnail> ThumbnailLoader::Cached(const QString& path) const {
    if (const Thumbnail* cached = cache_.object(CacheKey(path, box_))) {
        return *cached;
    }
    return std::nullopt;
}

} // namespace tessaviro::studio
