#pragma once

#include "IdleSource.h"
#include "Inhibitors.h"
#include "SessionControl.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tessaviro::idle {

// Runs the saver's player: the program's is SaverProcess, tests stand in for it.
class SaverLauncher : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~SaverLauncher() override = default;

    // Starts the player; false when it could not be (Problem says why), and then no
    // Ended follows.
    virtual bool Start() = 0;
    // Asks the player to end, and ends it when it will not; Ended follows.
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
    virtual QString Problem() const = 0;

signals:
    // The player has gone, by its own rules or by Stop.
    void Ended();
};

// A one-shot timer: QTimer in the program, a manual clock in tests.
class WatchTimer {
public:
    virtual ~WatchTimer() = default;
    // (Re)starts it: it fires once, `delay` from now.
    virtual void Start(std::chrono::milliseconds delay) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};

class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<WatchTimer> MakeTimer(std::function<void()> fired) = 0;
};

// Timers of the event loop, coarse: none of the watcher's waits needs to be exact.
class QtTimerSource final : public TimerSource {
public:
    std::unique_ptr<WatchTimer> MakeTimer(std::function<void()> fired) override;
};

// What the watcher tells: what happens (for --verbose), and problems the user must
// hear of in any case.
enum class NoteKind { Event, Problem };
using WatchNotes = std::function<void(NoteKind kind, const QString& line)>;

struct WatchTimes {
    // The idle time the source watches for.
    std::chrono::milliseconds After{600000};
    // How long the saver shows before the session is asked to lock; zero: never.
    std::chrono::milliseconds LockAfter{0};
};

// How the watcher asks again while an inhibitor holds the saver back, and how long it
// then waits once the inhibitor has gone: together never more than After, so that the
// saver starts within After of the release however the release was heard.
std::chrono::milliseconds InhibitorPollInterval(std::chrono::milliseconds after);
std::chrono::milliseconds ReleaseGrace(std::chrono::milliseconds after);

// When the saver runs. The idle source says when the session has been idle for After;
// unless an inhibitor holds it back, the player starts then. The player ends by its own
// rules; the watcher ends it only when the session locks, when an application simulates
// user activity, and on Shutdown. Once the player has run, the next start needs the
// next idle period (input, then After without it), so a saver that ends at once is not
// started again and again. An inhibitor that goes away while the session stays idle
// lets the saver start within After. With LockAfter and a session to ask, the session
// is asked to lock once the saver has shown that long with no input in between.
class Watcher : public QObject {
    Q_OBJECT

public:
    // Everything given must outlive the watcher. `session` may be null (no locking);
    // `notes` hears what happens, one line each.
    Watcher(IdleSource& idle, std::vector<Inhibitors*> inhibitors, SessionControl* session,
            SaverLauncher& launcher, TimerSource& timers, WatchTimes times, WatchNotes notes = {});
    ~Watcher() override;

    // Ends the player if it runs and starts nothing more; Finished follows once the
    // player has gone (at once when none runs).
    void Shutdown();

signals:
    void Finished();

private:
    void OnIdle();
    void OnActive();
    void OnUserActivity();
    void OnLocked();
    void OnEnded();
    void OnLockTime();
    // Starts the saver when everything allows it now, else arms what will ask again.
    void Consider();
    void StartSaver();
    bool AnyInhibited();
    void SetSaverActive(bool active);
    void Note(const QString& line, NoteKind kind = NoteKind::Event) const;

    IdleSource& source_;
    std::vector<Inhibitors*> inhibitors_;
    SessionControl* session_;
    SaverLauncher& launcher_;
    WatchTimes times_;
    WatchNotes notes_;
    // Whether the session is idle, as the source last said.
    bool idle_ = false;
    // The player has run in this idle period (or the session locked in it).
    bool spent_ = false;
    // An inhibitor held the saver back in this idle period.
    bool heldBack_ = false;
    // The watcher itself is ending the player: its end spends nothing.
    bool stopping_ = false;
    bool shuttingDown_ = false;
    std::unique_ptr<WatchTimer> grace_; // waits before a start, once an inhibitor has gone
    std::unique_ptr<WatchTimer> quiet_; // runs for After from an application's simulated activity
    std::unique_ptr<WatchTimer> poll_;  // asks the inhibitors again
    std::unique_ptr<WatchTimer> lock_;  // asks the session to lock
};

} // namespace tessaviro::idle
