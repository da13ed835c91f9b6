#pragma once

#include <QObject>
#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class QThread;

namespace tessaviro {

// Sets wallpapers through the desktop's tools without holding up the thread that asks:
// the tools may take seconds, and a transition may be playing meanwhile. Jobs run one
// at a time, in the order they were queued, on a worker thread of this object's own
// (which also owns the tools' processes).
class WallpaperApplier : public QObject {
    Q_OBJECT

public:
    explicit WallpaperApplier(QObject* parent = nullptr);
    // Waits for the queued jobs, as WaitForIdle does, but no longer delivers Failed.
    ~WallpaperApplier() override;

    WallpaperApplier(const WallpaperApplier&) = delete;
    WallpaperApplier& operator=(const WallpaperApplier&) = delete;

    // Queues imagePath, stretched or centred, and returns at once.
    void Apply(const QString& imagePath, bool stretched);

    // Blocks until the queue is empty and the last job has finished, then delivers the
    // Failed signals still on their way when called from this object's thread (so a
    // process about to end still reports them).
    void WaitForIdle();

signals:
    // A job whose tools did not all succeed, delivered on this object's thread.
    void Failed(QString imagePath);

private:
    struct Job {
        QString imagePath;
        bool stretched = false;
    };

    void Work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::unique_ptr<QThread> worker_;
};

} // namespace tessaviro
