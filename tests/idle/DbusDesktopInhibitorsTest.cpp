// The desktops' own inhibitions where the desktop owns org.freedesktop.ScreenSaver, against
// stand-ins for gnome-session and KDE's PowerDevil that follow their public interfaces:
// an application's idle inhibition keeps the saver away, one that only holds off logout
// or sleep does not, the desktop's change signals reach the watcher, and a desktop that
// left the bus inhibits nothing.

#include "DbusTestBus.h"
#include "dbus/DesktopInhibitors.h"

#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace tessaviro::idle {
namespace {

using testing::CallFrom;
using testing::PrivateBus;
using testing::WaitFor;

// gnome-session: Inhibit(app_id, toplevel_xid, reason, flags) -> cookie, with flags
// 1 logout, 2 user switch, 4 suspend, 8 idle; IsInhibited(flags).
class GnomeSessionStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

public slots:
    // Cookies start at 1 because next_ is bumped before use. Each cookie keeps its own flags, so
    // the test's logout inhibitor (flags 5) gets cookie 1 and the idle one (flags 8) gets cookie
    // 2. The added signal names an object path ending in the cookie.
    Q_SCRIPTABLE uint Inhibit(const QString&, uint, const QString&, uint flags) {
        const std::lock_guard lock(mutex_);
        held_[++next_] = flags;
        emit InhibitorAdded(
            QDBusObjectPath(QStringLiteral("/org/gnome/SessionManager/Inhibitor%1").arg(next_)));
        return next_;
    }
    // An unknown cookie erases nothing, but the removed signal is still emitted, so a watcher
    // still sees a change.
    Q_SCRIPTABLE void Uninhibit(uint cookie) {
        const std::lock_guard lock(mutex_);
        held_.erase(cookie);
        emit InhibitorRemoved(
            QDBusObjectPath(QStringLiteral("/org/gnome/SessionManager/Inhibitor%1").arg(cookie)));
    }
    // True when any held inhibitor shares a bit with the flags asked. For example, held 5 asked
    // with 8 gives 5 & 8 = 0, so false; held 8 asked with 8 gives true.
    Q_SCRIPTABLE bool IsInhibited(uint flags) {
        const std::lock_guard lock(mutex_);
        for (const auto& [cookie, held] : held_) {
            if ((held & flags) != 0) {
                return true;
            }
        }
        return false;
    }

signals:
    Q_SCRIPTABLE void InhibitorAdded(const QDBusObjectPath& path);
    Q_SCRIPTABLE void InhibitorRemoved(const QDBusObjectPath& path);

private:
    std::mutex mutex_;
    // Maps cookie to the flags given at Inhibit; the mutex guards it and next_ across the slots.
    std::map<uint, uint> held_;
    uint next_ = 0;
};

// PowerDevil's PolicyAgent: AddInhibition(types, app, reason) -> cookie with types
// 1 InterruptSession (sleep), 4 ChangeScreenSettings (dimming, the automatic lock);
// HasInhibition(types); InhibitionsChanged(a{ss} added, as removed).
class PolicyAgentStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.Solid.PowerManagement.PolicyAgent")

public slots:
    // Sends InhibitionsChanged with a one-entry a{ss} map of application to reason and an empty
    // removed list, then returns the new cookie, which starts at 1.
    Q_SCRIPTABLE uint AddInhibition(uint types, const QString& application, const QString& reason) {
        const std::lock_guard lock(mutex_);
        held_[++next_] = types;
        QDBusArgument added;
        added.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
        added.beginMapEntry();
        added << application << reason;
        added.endMapEntry();
        added.endMap();
        SendChanged(QVariant::fromValue(added), {});
        return next_;
    }
    // Whatever the cookie, the signal carries an empty added map and names "player" as removed.
    Q_SCRIPTABLE void ReleaseInhibition(uint cookie) {
        const std::lock_guard lock(mutex_);
        held_.erase(cookie);
        QDBusArgument added;
        added.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QString>());
        added.endMap();
        SendChanged(QVariant::fromValue(added), {QStringLiteral("player")});
    }
    // Same bit test as gnome-session's, over PowerDevil's types: an inhibition of 1 asked with 4
    // gives 1 & 4 = 0, so only type 4 counts for the screen.
    Q_SCRIPTABLE bool HasInhibition(uint types) {
        const std::lock_guard lock(mutex_);
        for (const auto& [cookie, held] : held_) {
            if ((held & types) != 0) {
                return true;
            }
        }
        return false;
    }

private:
    // Built by hand so the a{ss} argument goes out as marshalled. QDBusContext::connection() is
    // the connection of the call being answered, so this works only from inside a slot serving a
    // bus call.
    void SendChanged(const QVariant& added, const QStringList& removed) {
        QDBusMessage signal =
            QDBusMessage::createSignal(QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent"),
                                       QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent"),
                                       QStringLiteral("InhibitionsChanged"));
        signal << added << removed;
        connection().send(signal);
    }

    std::mutex mutex_;
    std::map<uint, uint> held_;
    uint next_ = 0;
};

// Finds a desktop by its Name in kDesktopInhibitions. An unknown name throws instead of quietly
// testing some other entry.
const DesktopInhibition& Desktop(const char* name) {
    for (const DesktopInhibition& desktop : kDesktopInhibitions) {
        if (QLatin1String(desktop.Name) == QLatin1String(name)) {
            return desktop;
        }
    }
    throw std::invalid_argument(name);
}

class DbusDesktopInhibitorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::EnsureApplication();
        qRegisterMetaType<QDBusObjectPath>(); // for the stand-in's signals
    }

    // Every test needs the private bus, so without a dbus-daemon the whole suite is skipped rather
    // than failed.
    void SetUp() override {
        if (!bus.Started()) {
            GTEST_SKIP() << "no dbus-daemon";
        }
    }

    // The desktop's service on its own connection, in the service thread.
    template <class StandIn>
    void Serve(const DesktopInhibition& desktop) {
        // The connection is kept in a fixture field so a test can later make the desktop leave the
        // bus. The object is registered before Run moves it, and Run takes ownership.
        desktopBus = bus.Connect();
        auto standIn = std::make_unique<StandIn>();
        ASSERT_TRUE(desktopBus.registerObject(QString::fromLatin1(desktop.Path), standIn.get(),
                                              QDBusConnection::ExportScriptableContents));
        ASSERT_TRUE(desktopBus.registerService(QString::fromLatin1(desktop.Service)));
        services.Run(std::move(standIn));
    }

    // An application calls the desktop's own API.
    QDBusMessage Apply(const DesktopInhibition& desktop, const QString& method,
                       const QVariantList& arguments) {
        // CallFrom keeps this thread's events running while it waits, so Changed can be delivered
        // during the call.
        return CallFrom(application, QString::fromLatin1(desktop.Service), QString::fromLatin1(desktop.Path),
                        QString::fromLatin1(desktop.Interface), method, arguments);
    }

    PrivateBus bus;
    testing::ServiceThread services;
    // Connections with an empty name stand in until a test assigns a real one from bus.Connect().
    QDBusConnection desktopBus{QString()};
    QDBusConnection application{QString()};
};

TEST_F(DbusDesktopInhibitorsTest, GnomeSessionsIdleFlag) {
    const DesktopInhibition& gnome = Desktop("gnome-session");
    Serve<GnomeSessionStandIn>(gnome);
    application = bus.Connect();
    DesktopInhibitors inhibitors(gnome, bus.Connect());
    testing::SignalCounter changed(&inhibitors, &Inhibitors::Changed);
    EXPECT_FALSE(inhibitors.Inhibited());

    // Logout and suspend inhibitors (1 | 4) do not keep the saver away.
    const QDBusMessage logout = Apply(gnome, QStringLiteral("Inhibit"),
                                      {QStringLiteral("editor"), 0u, QStringLiteral("unsaved"), 5u});
    ASSERT_EQ(logout.type(), QDBusMessage::ReplyMessage) << logout.errorMessage().toStdString();
    EXPECT_TRUE(WaitFor([&] { return changed.count() == 1; }));
    EXPECT_FALSE(inhibitors.Inhibited());

    const QDBusMessage idle =
        Apply(gnome, QStringLiteral("Inhibit"), {QStringLiteral("player"), 0u, QStringLiteral("film"), 8u});
    EXPECT_TRUE(WaitFor([&] { return changed.count() == 2; }));
    EXPECT_TRUE(inhibitors.Inhibited());

    // The cookie is the first argument of Inhibit's reply, here 2.
    Apply(gnome, QStringLiteral("Uninhibit"), {idle.arguments().value(0)});
    EXPECT_TRUE(WaitFor([&] { return changed.count() == 3; }));
    EXPECT_FALSE(inhibitors.Inhibited());

    // The session manager leaves the bus: nothing inhibits, and the question does not hang.
    Apply(gnome, QStringLiteral("Inhibit"), {QStringLiteral("player"), 0u, QStringLiteral("film"), 8u});
    // Apply waits for the reply, so cookie 3 is already held when the question is asked.
    EXPECT_TRUE(inhibitors.Inhibited());
    // desktopBus is the last reference to that connection, so it closes and the service name
    // leaves the bus.
    PrivateBus::Leave(desktopBus);
    EXPECT_TRUE(WaitFor([&] { return !inhibitors.Inhibited(); }));
}

// Mirrors the gnome test: the sleep-only inhibition gets cookie 1 and the screen inhibition gets
// cookie 2.
TEST_F(DbusDesktopInhibitorsTest, PowerDevilsScreenPolicy) {
    const DesktopInhibition& kde = Desktop("kde-powerdevil");
    Serve<PolicyAgentStandIn>(kde);
    application = bus.Connect();
    DesktopInhibitors inhibitors(kde, bus.Connect());
    testing::SignalCounter changed(&inhibitors, &Inhibitors::Changed);
    EXPECT_FALSE(inhibitors.Inhibited());

    // Sleep only (InterruptSession): the screen may still go.
    Apply(kde, QStringLiteral("AddInhibition"), {1u, QStringLiteral("download"), QStringLiteral("copying")});
    EXPECT_TRUE(WaitFor([&] { return changed.count() == 1; }));
    EXPECT_FALSE(inhibitors.Inhibited());

    // What kscreenlocker makes of org.freedesktop.ScreenSaver.Inhibit.
    const QDBusMessage screen =
        Apply(kde, QStringLiteral("AddInhibition"), {4u, QStringLiteral("player"), QStringLiteral("film")});
    EXPECT_TRUE(WaitFor([&] { return changed.count() == 2; }));
    EXPECT_TRUE(inhibitors.Inhibited());

    // Releases cookie 2, read from the AddInhibition reply, which leaves only the type-1
    // inhibition held.
    Apply(kde, QStringLiteral("ReleaseInhibition"), {screen.arguments().value(0)});
    EXPECT_TRUE(WaitFor([&] { return changed.count() == 3; }));
    EXPECT_FALSE(inhibitors.Inhibited());
}

} // namespace
} // namespace tessaviro::idle

#include "DbusDesktopInhibitorsTest.moc"
