/*
 * Decides when the saver runs. BecameIdle and BecameActive from the idle source set idle_. The
 * inhibitors' Changed signal and the grace_, quiet_ and poll_ timers all lead to Consider, which
 * starts the player only when the session is idle, not spent, no wait is pending and no inhibitor
 * holds it back. The launcher's Ended, the session's Locked and simulated activity update spent_
 * and stopping_, so a saver that ended by itself is not started again until input ends the idle
 * period. lock_ asks the session to lock after LockAfter of saver. Shutdown stops the timers and
 * waits for Ended before it emits Finished.
 */
#include "Watcher.h"

#include <QTimer>
#include <algorithm>

namespace tessaviro::idle {

namespace {

using std::chrono::milliseconds;

// A single-shot QTimer whose timeout runs the given callback. The timer is a member, so the
// connection goes when this object is destroyed.
class QtWatchTimer final : public WatchTimer {
public:
    explicit QtWatchTimer(std::function<void()> fired) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::CoarseTimer);
        QObject::connect(&timer_, &QTimer::timeout, std::move(fired));
    }
    void Start(milliseconds delay) override { timer_.start(delay); }
    void Stop() override { timer_.stop(); }
    bool Active() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<WatchTimer> QtTimerSource::MakeTimer(std::function<void()> fired) {
    return std::make_unique<QtWatchTimer>(std::move(fired));
}

// Half of After, kept between 1 s and 30 s, and never longer than After: 600 s gives 30 s; 1 s
// gives 1 s; 500 ms is raised to 1000 ms and then cut back to 500 ms.
milliseconds InhibitorPollInterval(milliseconds after) {
    // Often enough to notice a release that no signal told of, seldom enough that a
    // long video costs next to nothing.
    return std::min(std::clamp(after / 2, milliseconds(1000), milliseconds(30000)), after);
}

// What is left of After once one poll interval is spent: 600 s gives 570 s, so 30 s + 570 s = 600
// s. 500 ms gives 0.
milliseconds ReleaseGrace(milliseconds after) {
    return std::max(after - InhibitorPollInterval(after), milliseconds(0));
}

// Four timers from the source. Each calls back into this watcher and dies with it: grace_, quiet_
// and poll_ run Consider again, and lock_ goes to OnLockTime.
Watcher::Watcher(IdleSource& idle, std::vector<Inhibitors*> inhibitors, SessionControl* session,
                 SaverLauncher& launcher, TimerSource& timers, WatchTimes times, WatchNotes notes)
    : source_(idle), inhibitors_(std::move(inhibitors)), session_(session), launcher_(launcher),
      times_(times), notes_(std::move(notes)), grace_(timers.MakeTimer([this] { Consider(); })),
      quiet_(timers.MakeTimer([this] { Consider(); })), poll_(timers.MakeTimer([this] { Consider(); })),
      lock_(timers.MakeTimer([this] { OnLockTime(); })) {
    connect(&source_, &IdleSource::BecameIdle, this, &Watcher::OnIdle);
    connect(&source_, &IdleSource::BecameActive, this, &Watcher::OnActive);
    for (Inhibitors* inhibitors : inhibitors_) {
        connect(inhibitors, &Inhibitors::Changed, this, &Watcher::Consider);
        connect(inhibitors, &Inhibitors::UserActivity, this, &Watcher::OnUserActivity);
    }
    // Without a session, Locked is never heard, and every start of lock_ checks session_ first, so
    // no lock is ever asked for.
    if (session_ != nullptr) {
        connect(session_, &SessionControl::Locked, this, &Watcher::OnLocked);
    }
    connect(&launcher_, &SaverLauncher::Ended, this, &Watcher::OnEnded);
}

Watcher::~Watcher() = default;

void Watcher::Shutdown() {
    shuttingDown_ = true;
    for (WatchTimer* timer : {grace_.get(), quiet_.get(), poll_.get(), lock_.get()}) {
        timer->Stop();
    }
    // The player's end arrives later through OnEnded, which emits Finished because shuttingDown_
    // is set. Consider refuses any new start in the meantime.
    if (launcher_.Running()) {
        Note(QStringLiteral("ending the saver"));
        stopping_ = true;
        launcher_.Stop();
    } else {
        emit Finished();
    }
}

void Watcher::OnIdle() {
    idle_ = true;
    Note(QStringLiteral("the session is idle"));
    // While the player shows, idleness only rearms the lock timer. Consider would refuse anyway,
    // because the launcher runs.
    if (launcher_.Running()) {
        // Input came while the saver showed and it stayed: the lock waits for the
        // saver to show that long again to no one.
        if (times_.LockAfter.count() > 0 && session_ != nullptr && !lock_->Active()) {
            lock_->Start(times_.LockAfter);
        }
        return;
    }
    Consider();
}

// Input opens a new idle period, so spent_ and heldBack_ are cleared. quiet_ keeps running, and
// the player is not stopped here: it ends by its own rules.
void Watcher::OnActive() {
    idle_ = false;
    spent_ = false;
    heldBack_ = false;
    grace_->Stop();
    poll_->Stop();
    // Someone is there: no lock behind their back.
    lock_->Stop();
    Note(QStringLiteral("the session is active"));
}

void Watcher::OnUserActivity() {
    if (shuttingDown_) {
        return;
    }
    Note(QStringLiteral("an application simulated user activity"));
    // The idle time starts again, which the idle source cannot know: the watcher
    // counts it itself.
    quiet_->Start(times_.After);
    grace_->Stop();
    poll_->Stop();
    heldBack_ = false;
    spent_ = false;
    if (launcher_.Running()) {
        stopping_ = true;
        launcher_.Stop();
    }
}

void Watcher::OnLocked() {
    Note(QStringLiteral("the session is locked"));
    lock_->Stop();
    grace_->Stop();
    poll_->Stop();
    // The locker has the screen: nothing of ours goes over it in this idle period.
    spent_ = true;
    if (launcher_.Running() && !shuttingDown_) {
        Note(QStringLiteral("ending the saver for the locker"));
        stopping_ = true;
        launcher_.Stop();
    }
}

void Watcher::OnEnded() {
    lock_->Stop();
    SetSaverActive(false);
    // Read before clearing: only an end the watcher did not cause counts against this idle period.
    const bool endedByUs = stopping_;
    stopping_ = false;
    Note(QStringLiteral("the saver has ended"));
    if (shuttingDown_) {
        emit Finished();
        return;
    }
    if (!endedByUs) {
        // By the user, or by the saver's own rules: not again in this idle period.
        spent_ = idle_;
    }
}

void Watcher::OnLockTime() {
    if (!launcher_.Running() || session_ == nullptr) {
        return;
    }
    Note(QStringLiteral("asking the session to lock"));
    if (!session_->Lock()) {
        Note(QStringLiteral("the session could not be asked to lock"), NoteKind::Problem);
    }
}

// Worked case: the session is idle but inhibited, so heldBack_ is set and poll_ asks every 30 s
// when After is 600 s. Once no inhibitor holds, grace_ waits 570 s, and its Consider, with
// heldBack_ now false, starts the saver.
void Watcher::Consider() {
    if (shuttingDown_ || launcher_.Running() || !idle_ || spent_ || grace_->Active() || quiet_->Active()) {
        return;
    }
    if (AnyInhibited()) {
        heldBack_ = true;
        if (!poll_->Active()) {
            poll_->Start(InhibitorPollInterval(times_.After));
        }
        return;
    }
    poll_->Stop();
    // heldBack_ is cleared before the grace wait, so the Consider that grace_ fires goes straight
    // on to StartSaver.
    if (heldBack_) {
        heldBack_ = false;
        Note(QStringLiteral("no inhibitor holds the saver back any more"));
        grace_->Start(ReleaseGrace(times_.After));
        return;
    }
    StartSaver();
}

void Watcher::StartSaver() {
    Note(QStringLiteral("starting the saver"));
    // A failed start spends the idle period, so the timers do not retry it over and over; by the
    // launcher's contract no Ended follows.
    if (!launcher_.Start()) {
        Note(launcher_.Problem(), NoteKind::Problem);
        spent_ = true;
        return;
    }
    SetSaverActive(true);
    if (times_.LockAfter.count() > 0 && session_ != nullptr) {
        lock_->Start(times_.LockAfter);
    }
}

bool Watcher::AnyInhibited() {
    for (Inhibitors* inhibitors : inhibitors_) {
        if (inhibitors->Inhibited()) {
            // Noted only the first time in an idle period, so each poll while still held back
            // stays quiet.
            if (!heldBack_) {
                Note(QStringLiteral("held back by an inhibitor (%1)").arg(inhibitors->Name()));
            }
            return true;
        }
    }
    return false;
}

void Watcher::SetSaverActive(bool active) {
    for (Inhibitors* inhibitors : inhibitors_) {
        inhibitors->SetSaverActive(active);
    }
}

void Watcher::Note(const QString& line, NoteKind kind) const {
    // With the default empty notes, nothing is told.
    if (notes_) {
        notes_(kind, line);
    }
}

} // namespace tessaviro::idle
