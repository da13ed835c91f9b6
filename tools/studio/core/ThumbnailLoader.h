#pragma once

#include "core/Thumbnail.h"

#include <QCache>
#include <QList>
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace tessaviro::studio {

// Names one request, so that its result can be told apart and the request cancelled.
using ThumbnailId = uint64_t;

// One delivered thumbnail and the request it answers.
struct ReadyThumbnail {
    ThumbnailId Id = 0;
    Thumbnail Thumb;
};

// Makes thumbnails off the main thread, on a pool of as many threads as the machine has
// cores, and hands them to the main thread a few at a time, so that a folder of
// hundreds of photos arriving at once never holds up the window. Results are kept in a
// memory cache by path, box and the file's modification time and size, so asking
// again for an unchanged file costs nothing.
//
// Lives on the main thread; every function is called from there. Results arrive in the
// order they are finished, not in the order asked.
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailLoader(QObject* parent = nullptr);
    // Stops what has not started and waits for the thumbnails being made.
    ~ThumbnailLoader() override;

    // The box of thumbnails asked for from now on (requests already made keep theirs).
    void SetBox(const ThumbnailBox& box);
    const ThumbnailBox& Box() const { return box_; }

    // Asks for the thumbnail of a file at the current box. The result always arrives
    // through ThumbnailsReady, later, also when it was in the cache.
    ThumbnailId Request(const QString& path);
    // The request's result will not be delivered (a slide was removed). Unknown or
    // delivered ids are ignored.
    void Cancel(ThumbnailId id);
    // Cancels every request for this file.
    void CancelPath(const QString& path);
    // Cancels everything asked for (a project closes).
    void CancelAll();

    // Requests asked for and neither delivered nor cancelled.
    int PendingCount() const;

    // The cached thumbnail of this file at the current box, when the file has not
    // changed since it was made.
    std::optional<Thumbnail> Cached(const QString& path) const;

    // At most this many results are delivered in one signal; the next batch waits until
    // the event loop has had its turn.
    static constexpr int MaxBatch = 8;

signals:
    // A few finished thumbnails, on the main thread.
    void ThumbnailsReady(const QList<tessaviro::studio::ReadyThumbnail>& batch);
    // Every request asked for has been delivered or cancelled (after a batch).
    void AllDelivered();

private:
    struct Job;
    struct Finished {
        std::shared_ptr<Job> Of;
        Thumbnail Thumb;
    };

    QString CacheKey(const QString& path, const ThumbnailBox& box) const;
    void Start(const std::shared_ptr<Job>& job);
    void Finish(std::shared_ptr<Job> job, Thumbnail thumb); // in a pool thread
    void Deliver();                                         // on the main thread
    void ScheduleDelivery();                                // from any thread

    ThumbnailBox box_;
    ThumbnailId nextId_ = 1;
    // Main thread only: the jobs running by cache key, which key each request waits
    // for, and results (made or from the cache) waiting for their turn in a batch.
    std::unordered_map<QString, std::shared_ptr<Job>> jobs_;
    std::unordered_map<ThumbnailId, QString> waiting_;
    std::deque<ReadyThumbnail> ready_;
    QCache<QString, Thumbnail> cache_;

    // Filled by the pool's threads, emptied by the main thread; deliveryPosted_ keeps a
    // single delivery waiting in the event queue however many thumbnails finish.
    std::mutex finishedMutex_;
    std::deque<Finished> finished_;
    bool deliveryPosted_ = false;

    // Last member: destroyed first, so its threads are done before the rest goes.
    QThreadPool pool_;
};

} // namespace tessaviro::studio
