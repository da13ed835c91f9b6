// The watcher's decisions, with stand-ins for the idle source, the inhibitors, the
// session and the player, and timers on a manual clock.

#include "Watcher.h"

#include "IdleTestApp.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <map>

namespace tessaviro::idle {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Start accepts any idle time, and Idle and Active emit the source's signals at once, so each test
// decides when an idle period begins and ends.
class StandInIdleSource final : public IdleSource {
public:
    QString Name() const override { return QStringLiteral("stand-in"); }
    bool Start(milliseconds) override { return true; }
    QString Problem() const override { return {}; }
    void Idle() { emit BecameIdle(); }
    void Active() { emit BecameActive(); }
};

class StandInInhibitors final : public Inhibitors {
public:
    QString Name() const override { return QStringLiteral("stand-in"); }
    // Every query is counted, so tests can tell whether the watcher polls the inhibitors and when.
    bool Inhibited() override {
        ++asked;
        return held;
    }
    void SetSaverActive(bool active) override { saverActive = active; }
    // An inhibitor comes or goes; `tell`: the source says so (else only asking finds out).
    void Hold(bool on, bool tell) {
        held = on;
        if (tell) {
            emit Changed();
        }
    }
    // Emits UserActivity as a client's request to simulate activity would.
    void SimulateActivity() { emit UserActivity(); }

    bool held = false;
    bool saverActive = false;
    int asked = 0;
};

class StandInSession final : public SessionControl {
public:
    bool Available() const override { return true; }
    QString Problem() const override { return {}; }
    // Lock only counts the request; Locked is emitted only by LockNow, so the test decides when
    // the locker has the screen.
    bool Lock() override {
        ++lockRequests;
        return true;
    }
    void LockNow() { emit Locked(); }
    int lockRequests = 0;
};

// The player: it runs until the test ends it, or until it is stopped and `endsWhenStopped`.
class StandInLauncher final : public SaverLauncher {
public:
    // A refused start still counts in starts but leaves running false.
    bool Start() override {
        ++starts;
        if (refuses) {
            return false;
        }
        running = true;
        return true;
    }
    // With endsWhenStopped false, Stop only counts, and Ended comes when the test calls End; this
    // lets Shutdown be seen while the player is still ending.
    void Stop() override {
        ++stops;
        if (endsWhenStopped) {
            End();
        }
    }
    bool Running() const override { return running; }
    QString Problem() const override { return QStringLiteral("refused"); }
    void End() {
        running = false;
        emit Ended();
    }

    bool running = false;
    bool refuses = false;
    bool endsWhenStopped = true;
    int starts = 0;
    int stops = 0;
};

// One-shot timers that fire when the test moves the clock past them, in time order.
class ManualTimers final : public TimerSource {
public:
    class Timer final : public WatchTimer {
    public:
        // The timer reads its owner's now_ when started, so the ManualTimers must outlive every
        // timer it makes.
        Timer(ManualTimers& owner, std::function<void()> fired) : owner_(owner), fired_(std::move(fired)) {}
        // Starting again replaces any pending due time, so a timer fires at most once per Start.
        void Start(milliseconds delay) override { due_ = owner_.now_ + delay; }
        void Stop() override { due_.reset(); }
        bool Active() const override { return due_.has_value(); }

    private:
        friend class ManualTimers;
        ManualTimers& owner_;
        std::function<void()> fired_;
        std::optional<milliseconds> due_;
    };

    // Only a raw pointer is kept for Advance to scan; the caller owns the timer.
    std::unique_ptr<WatchTimer> MakeTimer(std::function<void()> fired) override {
        auto timer = std::make_unique<Timer>(*this, std::move(fired));
        timers_.push_back(timer.get());
        return timer;
    }

    // Timers due within the step fire one at a time, earliest first, and now_ is moved to each due
    // time before its callback. A callback that starts a timer therefore counts from that moment:
    // from 0, Advance(100s) fires a 60s timer at 60s, and a 60s restart there falls due at 120s,
    // after the step, so it does not fire. The clock always ends at now_ + step.
    void Advance(milliseconds step) {
        const milliseconds end = now_ + step;
        for (;;) {
            Timer* next = nullptr;
            for (Timer* timer : timers_) {
                // The strict '<' keeps the earlier-registered timer when two are due at the same
                // time.
                if (timer->due_ && *timer->due_ <= end && (!next || *timer->due_ < *next->due_)) {
                    next = timer;
                }
            }
            if (!next) {
                break;
            }
            now_ = *next->due_;
            // The due time is cleared before the callback runs, so the callback may start the same
            // timer again.
            next->due_.reset();
            next->fired_();
        }
        now_ = end;
    }

private:
    milliseconds now_{0};
    std::vector<Timer*> timers_;
};

constexpr milliseconds kAfter = seconds(60);
constexpr milliseconds kLockAfter = seconds(300);

class WatcherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::EnsureApplication(); }

    // withSession false passes no session control at all, for the cases where nothing can be
    // locked.
    void Make(bool withSession = true, milliseconds lockAfter = kLockAfter) {
        watcher = std::make_unique<Watcher>(source, std::vector<Inhibitors*>{&inhibitors},
                                            withSession ? &session : nullptr, launcher, timers,
                                            WatchTimes{kAfter, lockAfter});
        // finished counts the watcher's Finished signals for the shutdown tests.
        QObject::connect(watcher.get(), &Watcher::Finished, [this] { ++finished; });
    }

    StandInIdleSource source;
    StandInInhibitors inhibitors;
    StandInSession session;
    StandInLauncher launcher;
    ManualTimers timers;
    std::unique_ptr<Watcher> watcher;
    int finished = 0;
};

// Ten idle times pass without a start, because the watcher waits for the source's idle signal
// rather than timing idleness itself. Later input does not stop the player; only the player's own
// End clears the saver-active state.
TEST_F(WatcherTest, AnIdleSessionStartsThePlayerWhichThenEndsByItsOwnRulesOnly) {
    Make();
    timers.Advance(kAfter * 10);
    EXPECT_EQ(launcher.starts, 0) << "nothing before the source says idle";
    source.Idle();
    EXPECT_EQ(launcher.starts, 1);
    EXPECT_TRUE(inhibitors.saverActive) << "GetActive tells the saver shows";
    source.Active();
    EXPECT_EQ(launcher.stops, 0) << "input is the player's to handle";
    launcher.End();
    EXPECT_FALSE(inhibitors.saverActive);
}

TEST_F(WatcherTest, AfterThePlayerEndsTheNextIdlePeriodIsAwaited) {
    Make();
    source.Idle();
    launcher.End(); // the saver's own rules ended it; the user is still away
    // A signalled release would start a saver that was being held back; here it must not, because
    // the player already ran in this idle period.
    inhibitors.Hold(false, true);
    timers.Advance(kAfter * 10);
    EXPECT_EQ(launcher.starts, 1) << "not again in the same idle period";
    source.Active();
    source.Idle();
    EXPECT_EQ(launcher.starts, 2);

    // A key ends the player: the source may tell of the input before or after its end.
    source.Active();
    launcher.End();
    source.Idle();
    EXPECT_EQ(launcher.starts, 3);
}

// A refused start is not retried, neither by the clock nor by an inhibitor's release; only a new
// idle period tries again.
TEST_F(WatcherTest, APlayerThatCannotStartIsNotRetriedInTheSameIdlePeriod) {
    Make();
    launcher.refuses = true;
    source.Idle();
    timers.Advance(kAfter * 10);
    inhibitors.Hold(false, true);
    EXPECT_EQ(launcher.starts, 1);
    EXPECT_FALSE(inhibitors.saverActive);
    source.Active();
    source.Idle();
    EXPECT_EQ(launcher.starts, 2);
}

// Each case builds its own objects with no session and lockAfter zero, so the fixture's members
// take no part.
TEST_F(WatcherTest, AnInhibitorHoldsTheSaverBackAndItsReleaseStartsItWithinTheIdleTime) {
    struct Case {
        const char* name;
        bool releaseSignalled; // else only asking again finds it gone
    };
    for (const Case& c : {Case{"signalled", true}, Case{"found by asking", false}}) {
        SCOPED_TRACE(c.name);
        StandInIdleSource source;
        StandInInhibitors inhibitors;
        StandInLauncher launcher;
        ManualTimers timers;
        Watcher watcher(source, {&inhibitors}, nullptr, launcher, timers, WatchTimes{kAfter, {}});
        inhibitors.Hold(true, true);
        source.Idle();
        timers.Advance(kAfter * 5);
        EXPECT_EQ(launcher.starts, 0);
        const int asked = inhibitors.asked;
        // Five idle times with a held inhibitor must bring more than two queries, so the watcher
        // keeps asking while idle.
        EXPECT_GT(asked, 2) << "asked again now and then while idle";

        // Some time into a poll interval, the inhibitor goes.
        timers.Advance(milliseconds(1700));
        inhibitors.Hold(false, c.releaseSignalled);
        timers.Advance(kAfter - milliseconds(1));
        EXPECT_EQ(launcher.starts, 1) << "within the idle time of the release";

        // Once the player ends, an idle session that nobody inhibits is not polled.
        launcher.End();
        // After the player ends nobody inhibits, so five more idle times must bring no query.
        const int askedThen = inhibitors.asked;
        timers.Advance(kAfter * 5);
        EXPECT_EQ(inhibitors.asked, askedThen);
    }
}

TEST_F(WatcherTest, NoPollingWhileTheSessionIsActiveOrTheSaverShows) {
    Make();
    inhibitors.Hold(true, true);
    timers.Advance(kAfter * 5);
    // The inhibitor is held, yet nothing is asked before the source says idle.
    EXPECT_EQ(inhibitors.asked, 0) << "an active session asks nobody";
    source.Idle();
    const int asked = inhibitors.asked;
    source.Active();
    timers.Advance(kAfter * 5);
    // Input ends the idle period, and the queries end with it.
    EXPECT_EQ(inhibitors.asked, asked) << "the poll ends with the idle period";
    inhibitors.Hold(true, true);
    EXPECT_EQ(launcher.starts, 0);
}

// The inhibitor is released and input follows at once, so no saver starts in that idle period. The
// next idle period has no inhibitor and starts the player at once, with no wait.
TEST_F(WatcherTest, InputDuringTheGraceAfterAReleaseWaitsForTheNextIdlePeriod) {
    Make();
    inhibitors.Hold(true, true);
    source.Idle();
    inhibitors.Hold(false, true);
    source.Active();
    timers.Advance(kAfter * 2);
    EXPECT_EQ(launcher.starts, 0);
    source.Idle();
    EXPECT_EQ(launcher.starts, 1) << "no inhibitor this time: at once";
}

TEST_F(WatcherTest, AfterLockAfterTheSessionIsAskedToLockAndTheLockEndsThePlayer) {
    Make();
    source.Idle();
    // The lock count runs from the idle signal: at kLockAfter minus 1 ms there is no request, and
    // at exactly kLockAfter there is one.
    timers.Advance(kLockAfter - milliseconds(1));
    EXPECT_EQ(session.lockRequests, 0);
    timers.Advance(milliseconds(1));
    EXPECT_EQ(session.lockRequests, 1);
    EXPECT_EQ(launcher.stops, 0) << "the player shows until the locker has the screen";
    session.LockNow();
    EXPECT_EQ(launcher.stops, 1);
    EXPECT_FALSE(launcher.running);
    // Three more lock times and a signalled release bring neither a second start nor a second lock
    // request while the same idle period lasts.
    timers.Advance(kLockAfter * 3);
    inhibitors.Hold(false, true);
    EXPECT_EQ(launcher.starts, 1) << "nothing over the locked screen in this idle period";
    EXPECT_EQ(session.lockRequests, 1);
}

TEST_F(WatcherTest, TheLockWaitsForASaverShownToNoOneAndNeedsASession) {
    // Input the player let pass: the count starts again at the next idle period.
    Make();
    // Input halfway through the lock time resets the count, so a further full kLockAfter passes
    // without a request. From the next idle signal it takes a full kLockAfter again.
    source.Idle();
    timers.Advance(kLockAfter / 2);
    source.Active();
    timers.Advance(kLockAfter);
    EXPECT_EQ(session.lockRequests, 0);
    source.Idle();
    timers.Advance(kLockAfter);
    EXPECT_EQ(session.lockRequests, 1);

    // A player that ends stops the count.
    launcher.End();
    source.Active();
    source.Idle();
    launcher.End();
    timers.Advance(kLockAfter * 2);
    EXPECT_EQ(session.lockRequests, 1);
}

// Each case lacks one thing a lock needs: either no session with a lock time set, or a session
// with a lock time of zero. In both the player keeps running for three lock times.
TEST_F(WatcherTest, WithoutASessionOrLockAfterNothingIsLocked) {
    for (const bool withSession : {false, true}) {
        StandInIdleSource source;
        StandInInhibitors inhibitors;
        StandInSession session;
        StandInLauncher launcher;
        ManualTimers timers;
        Watcher watcher(source, {&inhibitors}, withSession ? &session : nullptr, launcher, timers,
                        WatchTimes{kAfter, withSession ? milliseconds(0) : kLockAfter});
        source.Idle();
        timers.Advance(kLockAfter * 3);
        EXPECT_EQ(session.lockRequests, 0);
        EXPECT_TRUE(launcher.running);
    }
}

// A lock that comes before the idle signal keeps the player off for that idle period; input
// followed by a new idle period starts it.
TEST_F(WatcherTest, ALockWhileActiveKeepsTheSaverOffUntilTheUserIsBack) {
    Make();
    session.LockNow(); // locked by hand, then left alone
    source.Idle();
    EXPECT_EQ(launcher.starts, 0);
    source.Active();
    source.Idle();
    EXPECT_EQ(launcher.starts, 1);
}

// Simulated activity stops the player and starts the idle time again from that moment, so the next
// start comes exactly kAfter later with no idle signal from the source.
TEST_F(WatcherTest, SimulatedUserActivityEndsTheSaverAndStartsTheIdleTimeAgain) {
    Make();
    source.Idle();
    inhibitors.SimulateActivity();
    EXPECT_EQ(launcher.stops, 1);
    EXPECT_FALSE(launcher.running);
    timers.Advance(kAfter - milliseconds(1));
    EXPECT_EQ(launcher.starts, 1);
    timers.Advance(milliseconds(1));
    EXPECT_EQ(launcher.starts, 2) << "idle for the idle time since the simulated activity";

    // Simulated while the user is active: the source's own idle signal comes too early.
    launcher.End();
    source.Active();
    // The simulated activity comes at kAfter/2 and the source's idle signal at kAfter, only
    // kAfter/2 after it. No start comes until a further kAfter/2 completes the idle time from the
    // simulated activity.
    timers.Advance(kAfter / 2);
    inhibitors.SimulateActivity();
    timers.Advance(kAfter / 2);
    source.Idle();
    EXPECT_EQ(launcher.starts, 2);
    timers.Advance(kAfter / 2);
    EXPECT_EQ(launcher.starts, 3);
}

// Finished waits for the player's Ended, not for Stop. After shutdown no idle period starts
// anything.
TEST_F(WatcherTest, ShutdownEndsThePlayerAndFinishesOnlyOnceItHasGone) {
    Make();
    launcher.endsWhenStopped = false;
    source.Idle();
    watcher->Shutdown();
    EXPECT_EQ(launcher.stops, 1);
    EXPECT_EQ(finished, 0) << "the player is still ending";
    launcher.End();
    EXPECT_EQ(finished, 1);
    source.Active();
    source.Idle();
    timers.Advance(kAfter * 10);
    EXPECT_EQ(launcher.starts, 1) << "nothing starts once shutting down";
}

// With no player running, Shutdown stops nothing and emits Finished at once.
TEST_F(WatcherTest, ShutdownWithoutAPlayerFinishesAtOnce) {
    Make();
    watcher->Shutdown();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(launcher.stops, 0);
}

// For idle times from one second to one day the poll interval stays in [1 s, 30 s], the grace is
// never negative, and poll plus grace never exceeds the idle time. At 1 s these bounds leave a
// poll of exactly 1000 ms and a grace of 0.
TEST(WatcherTimes, PollAndGraceTogetherStayWithinTheIdleTime) {
    for (const milliseconds after :
         {seconds(1), seconds(2), seconds(5), seconds(60), seconds(600), seconds(86400)}) {
        SCOPED_TRACE(after.count());
        EXPECT_GE(InhibitorPollInterval(after), milliseconds(1000));
        EXPECT_LE(InhibitorPollInterval(after), milliseconds(30000));
        EXPECT_LE(InhibitorPollInterval(after) + ReleaseGrace(after), after);
        EXPECT_GE(ReleaseGrace(after), milliseconds(0));
    }
}

} // namespace
} // namespace tessaviro::idle
