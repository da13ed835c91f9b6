// logind, against a stand-in org.freedesktop.login1 on a private bus posing as the system
// bus (the machine has no logind): which inhibitors keep the saver away, the rows of
// ListInhibitors as logind sends them, this process's session found by its id or its
// pid, Lock and the lock coming back from logind; and the messages where there is no
// system bus or no logind on it.

#include "dbus/Logind.h"

#include "DbusTestBus.h"
#include "dbus/DbusBackends.h"

#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

// One row of ListInhibitors as logind marshals it: (what, who, why, mode, uid, pid).
struct StandInInhibitor {
    QString What, Who, Why, Mode;
    uint Uid = 0, Pid = 0;
};
Q_DECLARE_METATYPE(StandInInhibitor)

QDBusArgument& operator<<(QDBusArgument& argument, const StandInInhibitor& row) {
    argument.beginStructure();
    argument << row.What << row.Who << row.Why << row.Mode << row.Uid << row.Pid;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StandInInhibitor& row) {
    argument.beginStructure();
    argument >> row.What >> row.Who >> row.Why >> row.Mode >> row.Uid >> row.Pid;
    argument.endStructure();
    return argument;
}

namespace tessaviro::idle {
namespace {

using testing::PrivateBus;
using testing::WaitFor;

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");
const QString kByPidPath = QStringLiteral("/org/freedesktop/login1/session/_31");
constexpr uint kOurPid = 4242;

// logind's Manager: the inhibitors it is told to hold, session c7, and the session of
// kOurPid.
class ManagerStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    void Hold(QList<StandInInhibitor> rows) {
        const std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
    }

public slots:
    Q_SCRIPTABLE QList<StandInInhibitor> ListInhibitors() {
        const std::lock_guard lock(mutex_);
        return rows_;
    }
    Q_SCRIPTABLE QDBusObjectPath GetSession(const QString& id) {
        if (id != QLatin1String("c7")) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                           QStringLiteral("no such session"));
        }
        return QDBusObjectPath(kSessionPath);
    }
    Q_SCRIPTABLE QDBusObjectPath GetSessionByPID(uint pid) {
        if (pid != kOurPid) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                           QStringLiteral("no session"));
        }
        return QDBusObjectPath(kByPidPath);
    }

private:
    std::mutex mutex_;
    QList<StandInInhibitor> rows_;
};

// A session object; logind answers Lock by the session's Lock signal, which the tests send.
class SessionStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")

public slots:
    Q_SCRIPTABLE void Lock() { ++locks; }

public:
    std::atomic<int> locks{0};
};

class LogindTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::EnsureApplication();
        qDBusRegisterMetaType<StandInInhibitor>();
        qDBusRegisterMetaType<QList<StandInInhibitor>>();
    }

    void SetUp() override {
        if (!system.Started()) {
            GTEST_SKIP() << "no dbus-daemon";
        }
    }

    // logind on the private "system" bus.
    void Serve() {
        logind = system.Connect();
        auto standIn = std::make_unique<ManagerStandIn>();
        ASSERT_TRUE(logind.registerObject(QStringLiteral("/org/freedesktop/login1"), standIn.get(),
                                          QDBusConnection::ExportScriptableSlots));
        auto session = std::make_unique<SessionStandIn>();
        ASSERT_TRUE(
            logind.registerObject(kSessionPath, session.get(), QDBusConnection::ExportScriptableSlots));
        ASSERT_TRUE(logind.registerService(kLogin1));
        manager = services.Run(std::move(standIn));
        sessionObject = services.Run(std::move(session));
    }

    // A signal of session c7, as logind sends it.
    void SessionSignal(const QString& interface, const QString& name, const QVariantList& arguments = {}) {
        QDBusMessage signal = QDBusMessage::createSignal(kSessionPath, interface, name);
        signal.setArguments(arguments);
        logind.send(signal);
    }
    void LockedHint(bool locked) {
        SessionSignal(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                      {QStringLiteral("org.freedesktop.login1.Session"),
                       QVariantMap{{QStringLiteral("LockedHint"), locked}}, QStringList{}});
    }

    PrivateBus system;
    testing::ServiceThread services;
    QDBusConnection logind{QString()};
    ManagerStandIn* manager = nullptr;
    SessionStandIn* sessionObject = nullptr;
};

TEST(LogindInhibitorRowsTest, OnlyIdleBlocksKeepTheSaverAway) {
    struct Case {
        const char* what;
        const char* mode;
        bool inhibits;
    };
    const Case cases[] = {
        {"idle", "block", true},      {"sleep:idle", "block", true}, {"idle:shutdown", "block", true},
        {"idle", "delay", false},     {"sleep", "block", false},     {"handle-lid-switch", "block", false},
        {"idleness", "block", false}, {"", "block", false},
    };
    for (const Case& c : cases) {
        const LogindInhibitor row{QString::fromLatin1(c.what),
                                  QStringLiteral("who"),
                                  QStringLiteral("why"),
                                  QString::fromLatin1(c.mode),
                                  1000,
                                  77};
        EXPECT_EQ(HoldsIdleBlock({row}), c.inhibits) << c.what << " " << c.mode;
    }
    EXPECT_FALSE(HoldsIdleBlock({}));
}

TEST_F(LogindTest, TheInhibitorsLogindHolds) {
    Serve();
    LogindInhibitors inhibitors(system.Connect());
    EXPECT_EQ(inhibitors.Name(), QStringLiteral("logind"));
    EXPECT_FALSE(inhibitors.Inhibited());

    manager->Hold({{QStringLiteral("sleep"), QStringLiteral("NetworkManager"), QStringLiteral("sleep"),
                    QStringLiteral("delay"), 0, 812},
                   {QStringLiteral("sleep:idle"), QStringLiteral("Totem"), QStringLiteral("Playing a film"),
                    QStringLiteral("block"), 1000, 4711}});
    EXPECT_TRUE(inhibitors.Inhibited());

    // The rows as they come from the bus.
    const auto rows = ReadLogindInhibitors(system.Connect().call(QDBusMessage::createMethodCall(
        kLogin1, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("ListInhibitors"))));
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    const LogindInhibitor& totem = (*rows)[1];
    EXPECT_EQ(totem.What, QStringLiteral("sleep:idle"));
    EXPECT_EQ(totem.Who, QStringLiteral("Totem"));
    EXPECT_EQ(totem.Why, QStringLiteral("Playing a film"));
    EXPECT_EQ(totem.Mode, QStringLiteral("block"));
    EXPECT_EQ(totem.Uid, 1000u);
    EXPECT_EQ(totem.Pid, 4711u);

    // logind gone: not inhibited, and not a reply to read.
    PrivateBus::Leave(logind);
    EXPECT_TRUE(WaitFor([&] { return !inhibitors.Inhibited(); }));
}

TEST_F(LogindTest, BlockInhibitedChangesReachTheWatcher) {
    Serve();
    LogindInhibitors inhibitors(system.Connect());
    testing::SignalCounter changed(&inhibitors, &Inhibitors::Changed);
    const auto managerChanged = [&](const QVariantMap& properties, const QStringList& invalidated) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.freedesktop.login1.Manager") << properties << invalidated;
        logind.send(signal);
    };
    managerChanged({{QStringLiteral("IdleHint"), true}}, {});
    managerChanged({{QStringLiteral("BlockInhibited"), QStringLiteral("idle")}}, {});
    managerChanged({}, {QStringLiteral("BlockInhibited")});
    EXPECT_TRUE(WaitFor([&] { return changed.count() == 2; }));
}

TEST_F(LogindTest, TheSessionOfThisProcess) {
    Serve();
    struct Case {
        const char* id;
        uint pid;
        QString path; // empty: no session
    };
    const Case cases[] = {
        {"c7", kOurPid, kSessionPath},
        {"", kOurPid, kByPidPath},
        {"c99", kOurPid, kByPidPath}, // an id logind does not know: the pid decides
        {"", 1, QString()},
    };
    for (const Case& c : cases) {
        LogindSession session(system.Connect(), QString::fromLatin1(c.id), c.pid);
        EXPECT_EQ(session.Available(), !c.path.isEmpty()) << c.id;
        EXPECT_EQ(session.SessionPath(), c.path) << c.id;
        if (c.path.isEmpty()) {
            EXPECT_TRUE(session.Problem().contains(QStringLiteral("no session")))
                << session.Problem().toStdString();
            EXPECT_FALSE(session.Lock());
        }
    }
}

TEST_F(LogindTest, LockAndTheLockComingBack) {
    Serve();
    LogindSession session(system.Connect(), QStringLiteral("c7"), kOurPid);
    ASSERT_TRUE(session.Available()) << session.Problem().toStdString();
    testing::SignalCounter locked(&session, &SessionControl::Locked);

    EXPECT_TRUE(session.Lock());
    EXPECT_EQ(sessionObject->locks.load(), 1);
    // logind's Lock signal, then the locker's LockedHint: one lock, said once.
    SessionSignal(QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"));
    LockedHint(true);
    EXPECT_TRUE(WaitFor([&] { return locked.count() == 1; }));
    // Unlocked, then locked by the locker alone (a lid, a key): said again.
    LockedHint(false);
    LockedHint(true);
    EXPECT_TRUE(WaitFor([&] { return locked.count() == 2; }));
    // Another session's signals are not ours: an Unlock of c8 leaves c7 locked, so its
    // next Lock signal says nothing new; its next LockedHint cycle does.
    logind.send(QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1/session/c8"),
                                           QStringLiteral("org.freedesktop.login1.Session"),
                                           QStringLiteral("Unlock")));
    SessionSignal(QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"));
    LockedHint(false);
    LockedHint(true);
    EXPECT_TRUE(WaitFor([&] { return locked.count() >= 3; }));
    // A round trip to the bus lets anything still under way arrive.
    testing::CallFrom(system.Connect(), QStringLiteral("org.freedesktop.DBus"),
                      QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                      QStringLiteral("ListNames"));
    EXPECT_EQ(locked.count(), 3);
}

TEST(LogindMissingTest, WhatIsMissingIsSaid) {
    testing::EnsureApplication();
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/system_bus_socket"),
                                      QStringLiteral("tessaviro-test-no-system-bus"));
    PrivateBus empty;
    if (!empty.Started()) {
        GTEST_SKIP() << "no dbus-daemon";
    }
    struct Case {
        QDBusConnection bus;
        QString problem;
    };
    const Case cases[] = {
        {none, QStringLiteral("no system bus")},
        {empty.Connect(), QStringLiteral("no logind on the system bus")},
    };
    for (const Case& c : cases) {
        const auto session = MakeSessionControl(c.bus, QStringLiteral("c7"), kOurPid);
        ASSERT_NE(session, nullptr);
        EXPECT_FALSE(session->Available());
        EXPECT_TRUE(session->Problem().startsWith(c.problem)) << session->Problem().toStdString();
        EXPECT_FALSE(session->Lock());
        EXPECT_TRUE(LogindMissing(c.bus).startsWith(c.problem));
    }
    QDBusConnection::disconnectFromBus(none.name());
}

} // namespace
} // namespace tessaviro::idle

#include "LogindTest.moc"
