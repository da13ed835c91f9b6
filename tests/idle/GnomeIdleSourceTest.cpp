// GNOME's idle monitor, against a stand-in for Mutter's org.gnome.Mutter.IdleMonitor on a
// private bus: the idle watch for the time asked, idle and active once per period, input
// that came before we heard, a restarted Mutter, the watches removed at the end, and no
// monitor on the bus.

#include "dbus/GnomeIdleSource.h"

#include "DbusTestBus.h"

#include <gtest/gtest.h>
#include <mutex>

namespace tessaviro::idle {
namespace {

using testing::PrivateBus;
using testing::WaitFor;

const QString kService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kPath = QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core");

// Mutter's idle monitor as its interface describes it; records what it was asked.
class IdleMonitorStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")

public:
    struct Record {
        std::vector<qulonglong> IdleWatches; // their intervals
        std::vector<uint> ActiveWatches;
        std::vector<uint> Removed;
        uint LastIdleWatch = 0;
    };

    Record Seen() const {
        const std::lock_guard lock(mutex_);
        return record_;
    }
    // The idle time the monitor reports; by default what the last idle watch asked.
    void SetIdletime(qulonglong ms) {
        const std::lock_guard lock(mutex_);
        idletime_ = ms;
    }

public slots:
    Q_SCRIPTABLE uint AddIdleWatch(qulonglong interval) {
        const std::lock_guard lock(mutex_);
        record_.IdleWatches.push_back(interval);
        record_.LastIdleWatch = ++next_;
        return record_.LastIdleWatch;
    }
    Q_SCRIPTABLE uint AddUserActiveWatch() {
        const std::lock_guard lock(mutex_);
        record_.ActiveWatches.push_back(++next_);
        return next_;
    }
    Q_SCRIPTABLE void RemoveWatch(uint id) {
        const std::lock_guard lock(mutex_);
        record_.Removed.push_back(id);
    }
    Q_SCRIPTABLE qulonglong GetIdletime() {
        const std::lock_guard lock(mutex_);
        return idletime_ ? *idletime_ : record_.IdleWatches.back();
    }

signals:
    Q_SCRIPTABLE void WatchFired(uint id);

private:
    mutable std::mutex mutex_;
    Record record_;
    std::optional<qulonglong> idletime_;
    uint next_ = 40;
};

class GnomeIdleSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::EnsureApplication(); }

    void SetUp() override {
        if (!bus.Started()) {
            GTEST_SKIP() << "no dbus-daemon";
        }
        mutter = bus.Connect();
        auto standIn = std::make_unique<IdleMonitorStandIn>();
        ASSERT_TRUE(mutter.registerObject(kPath, standIn.get(), QDBusConnection::ExportScriptableContents));
        ASSERT_TRUE(mutter.registerService(kService));
        monitor = services.Run(std::move(standIn));
    }

    void Fire(uint id) {
        testing::ServiceThread::Post(monitor, [this, id] { emit monitor->WatchFired(id); });
    }

    PrivateBus bus;
    testing::ServiceThread services;
    QDBusConnection mutter{QString()};
    IdleMonitorStandIn* monitor = nullptr;
};

TEST_F(GnomeIdleSourceTest, IdleAndActiveOncePerPeriod) {
    auto source = std::make_unique<GnomeIdleSource>(bus.Connect());
    testing::SignalCounter idle(source.get(), &IdleSource::BecameIdle);
    testing::SignalCounter active(source.get(), &IdleSource::BecameActive);
    ASSERT_TRUE(source->Start(std::chrono::seconds(300))) << source->Problem().toStdString();
    EXPECT_EQ(monitor->Seen().IdleWatches, std::vector<qulonglong>{300000});
    const uint idleWatch = monitor->Seen().LastIdleWatch;

    for (int period = 1; period <= 2; ++period) {
        Fire(idleWatch);
        ASSERT_TRUE(WaitFor([&] { return idle.count() == period; }));
        ASSERT_EQ(monitor->Seen().ActiveWatches.size(), std::size_t(period));
        // A watch that is not ours, and the idle watch again while idle: nothing new.
        Fire(idleWatch + 1000);
        Fire(idleWatch);
        Fire(monitor->Seen().ActiveWatches.back());
        ASSERT_TRUE(WaitFor([&] { return active.count() == period; }));
        EXPECT_EQ(idle.count(), period);
    }

    // Going away, it removes its watch; Mutter dropped the fired user-active ones itself.
    source.reset();
    EXPECT_TRUE(WaitFor([&] { return monitor->Seen().Removed == std::vector<uint>{idleWatch}; }));
}

TEST_F(GnomeIdleSourceTest, InputBeforeWeHeardEndsThePeriod) {
    GnomeIdleSource source(bus.Connect());
    testing::SignalCounter idle(&source, &IdleSource::BecameIdle);
    ASSERT_TRUE(source.Start(std::chrono::seconds(60)));
    // The user came back between the idle watch's firing and the user-active watch's start.
    monitor->SetIdletime(5);
    Fire(monitor->Seen().LastIdleWatch);
    ASSERT_TRUE(WaitFor([&] { return monitor->Seen().Removed.size() == 1; }));
    EXPECT_EQ(monitor->Seen().Removed, monitor->Seen().ActiveWatches);
    QCoreApplication::processEvents();
    EXPECT_EQ(idle.count(), 0);
}

TEST_F(GnomeIdleSourceTest, WatchesAgainWhenMutterIsReplaced) {
    GnomeIdleSource source(bus.Connect());
    testing::SignalCounter idle(&source, &IdleSource::BecameIdle);
    ASSERT_TRUE(source.Start(std::chrono::seconds(60)));

    // gnome-shell restarts: the name leaves the bus and comes back, the old watches gone.
    ASSERT_TRUE(mutter.unregisterService(kService));
    ASSERT_TRUE(mutter.registerService(kService));
    ASSERT_TRUE(WaitFor([&] { return monitor->Seen().IdleWatches.size() == 2; }));
    Fire(monitor->Seen().LastIdleWatch);
    EXPECT_TRUE(WaitFor([&] { return idle.count() == 1; }));
}

TEST(GnomeIdleSourceAloneTest, NoMonitorOnTheBus) {
    testing::EnsureApplication();
    PrivateBus bus;
    if (!bus.Started()) {
        GTEST_SKIP() << "no dbus-daemon";
    }
    GnomeIdleSource source(bus.Connect());
    EXPECT_EQ(source.Name(), QStringLiteral("gnome"));
    EXPECT_FALSE(source.Start(std::chrono::seconds(60)));
    EXPECT_TRUE(source.Problem().contains(kService)) << source.Problem().toStdString();
}

} // namespace
} // namespace tessaviro::idle

#include "GnomeIdleSourceTest.moc"
