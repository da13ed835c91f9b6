// Our own org.freedesktop.ScreenSaver: inhibitors held by their callers only and released
// when the caller leaves the bus, both object paths, the saver's state and applications'
// activity, the bounds on what a client can make us keep; and which inhibition sources a
// session gets, by who owns what on its buses.

#include "dbus/ScreenSaverBridge.h"

#include "DbusTestBus.h"
#include "dbus/DbusBackends.h"
#include "dbus/InhibitorTable.h"

#include <QDBusConnectionInterface>
#include <gtest/gtest.h>

namespace tessaviro::idle {
namespace {

using testing::CallFrom;
using testing::PrivateBus;
using testing::WaitFor;

// The same string is used as both service and interface name in every call below.
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// A client's view of the ActiveChanged signal.
class ActiveListener : public QObject {
    Q_OBJECT

public slots:
    // Records each ActiveChanged value in arrival order. It is connected through the SLOT string
    // macro, so it has to be a real slot under Q_OBJECT, hence the moc include at the end of the
    // file.
    void OnActiveChanged(bool active) { seen.push_back(active); }

public:
    std::vector<bool> seen;
};

class ScreenSaverBridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::EnsureApplication(); }

    // The bridge serves on a connection of its own, while each client below connects separately
    // and so has its own unique bus name, which the ownership checks depend on.
    void SetUp() override {
        if (!bus.Started()) {
            GTEST_SKIP() << "no dbus-daemon";
        }
        bridge = ScreenSaverBridge::Take(bus.Connect());
        ASSERT_NE(bridge, nullptr);
    }

    QDBusMessage Call(const QDBusConnection& client, const QString& method,
                      const QVariantList& arguments = {}, const QString& path = kPath) {
        return CallFrom(client, kService, path, kService, method, arguments);
    }

    // Inhibits as `client`; the cookie.
    uint Inhibit(const QDBusConnection& client, const QString& path = kPath) {
        // An error reply carries no arguments. value(0) is then an invalid QVariant, so the cookie
        // comes back as 0, which later checks rely on.
        const QDBusMessage reply =
            Call(client, QStringLiteral("Inhibit"), {QStringLiteral("player"), QStringLiteral("film")}, path);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).toUInt();
    }

    PrivateBus bus;
    std::unique_ptr<ScreenSaverBridge> bridge;
};

// Changed fires only when the set switches between empty and non-empty. It reaches 1 on the first
// Inhibit, stays 1 while one of the two cookies remains, and reaches 2 when the last one goes. A
// stranger's UnInhibit is refused with AccessDenied and changes nothing.
TEST_F(ScreenSaverBridgeTest, OnlyTheHolderReleasesItsInhibitor) {
    testing::SignalCounter changed(bridge.get(), &Inhibitors::Changed);
    const QDBusConnection holder = bus.Connect();
    const QDBusConnection other = bus.Connect();
    EXPECT_FALSE(bridge->Inhibited());

    const uint cookie = Inhibit(holder);
    EXPECT_NE(cookie, 0u);
    EXPECT_TRUE(bridge->Inhibited());
    EXPECT_EQ(changed.count(), 1);

    const QDBusMessage refused = Call(other, QStringLiteral("UnInhibit"), {cookie});
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    EXPECT_TRUE(bridge->Inhibited());

    // A second inhibitor of the same holder: the set stays non-empty until both went.
    const uint second = Inhibit(holder);
    EXPECT_NE(second, cookie);
    EXPECT_EQ(Call(holder, QStringLiteral("UnInhibit"), {cookie}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(bridge->Inhibited());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Call(holder, QStringLiteral("UnInhibit"), {second}).type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(bridge->Inhibited());
    EXPECT_EQ(changed.count(), 2);

    // Released twice: nothing happens, and no error.
    EXPECT_EQ(Call(holder, QStringLiteral("UnInhibit"), {second}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ScreenSaverBridgeTest, InhibitorsGoWhenTheirCallerLeavesTheBus) {
    testing::SignalCounter changed(bridge.get(), &Inhibitors::Changed);
    QDBusConnection leaving = bus.Connect();
    const QDBusConnection staying = bus.Connect();
    Inhibit(leaving);
    Inhibit(leaving);
    const uint kept = Inhibit(staying);

    // The leaving connection's two inhibitors are dropped when the bus reports its name gone,
    // which happens asynchronously, hence WaitFor. Either way the set becomes empty only once, so
    // Changed counts exactly 2.
    PrivateBus::Leave(leaving);
    EXPECT_EQ(Call(staying, QStringLiteral("UnInhibit"), {kept}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(WaitFor([&] { return !bridge->Inhibited(); }));
    EXPECT_EQ(changed.count(), 2);
}

// Both paths share one set of inhibitors: the cookie taken on a path is released on that same
// path, and Inhibited reflects it.
TEST_F(ScreenSaverBridgeTest, BothObjectPathsAnswer) {
    const QDBusConnection client = bus.Connect();
    for (const QString& path :
         {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")}) {
        const uint cookie = Inhibit(client, path);
        EXPECT_TRUE(bridge->Inhibited()) << path.toStdString();
        EXPECT_EQ(Call(client, QStringLiteral("UnInhibit"), {cookie}, path).type(),
                  QDBusMessage::ReplyMessage);
        EXPECT_FALSE(bridge->Inhibited()) << path.toStdString();
        EXPECT_EQ(Call(client, QStringLiteral("GetActive"), {}, path).arguments().value(0), QVariant(false));
    }
}

TEST_F(ScreenSaverBridgeTest, GetActiveFollowsTheSaver) {
    QDBusConnection client = bus.Connect();
    ActiveListener listener;
    // An old-style string connection to a bus signal; it returns false if the match could not be
    // set up.
    ASSERT_TRUE(client.connect(kService, kPath, kService, QStringLiteral("ActiveChanged"), &listener,
                               SLOT(OnActiveChanged(bool))));
    const auto getActive = [&] {
        return Call(client, QStringLiteral("GetActive")).arguments().value(0).toBool();
    };

    EXPECT_FALSE(getActive());
    bridge->SetSaverActive(true);
    EXPECT_TRUE(getActive());
    // A second true is no change, so no second signal is sent. That is why the listener must end
    // up with exactly true then false.
    bridge->SetSaverActive(true);
    bridge->SetSaverActive(false);
    EXPECT_FALSE(getActive());
    // Read while the saver is inactive.
    EXPECT_EQ(Call(client, QStringLiteral("GetActiveTime")).arguments().value(0), QVariant(0u));
    // Each change once, in order, to clients on the bus.
    EXPECT_TRUE(WaitFor([&] { return listener.seen.size() >= 2; }));
    EXPECT_EQ(listener.seen, (std::vector<bool>{true, false}));
}

TEST_F(ScreenSaverBridgeTest, SimulatedActivityReachesTheWatcher) {
    testing::SignalCounter activity(bridge.get(), &Inhibitors::UserActivity);
    const QDBusConnection client = bus.Connect();
    EXPECT_EQ(Call(client, QStringLiteral("SimulateUserActivity")).type(), QDBusMessage::ReplyMessage);
    // Counted right after the reply, without waiting, and activity does not inhibit.
    EXPECT_EQ(activity.count(), 1);
    EXPECT_FALSE(bridge->Inhibited());
}

// The bound is per caller: after MaxPerOwner cookies, the next request is refused with
// LimitsExceeded, while a fresh connection still gets one.
TEST_F(ScreenSaverBridgeTest, AClientCannotHoldWithoutBound) {
    const QDBusConnection greedy = bus.Connect();
    for (std::size_t i = 0; i < InhibitorTable::MaxPerOwner; ++i) {
        ASSERT_NE(Inhibit(greedy), 0u);
    }
    const QDBusMessage refused =
        Call(greedy, QStringLiteral("Inhibit"), {QStringLiteral("loop"), QStringLiteral("loop")});
    EXPECT_EQ(refused.errorName(), QStringLiteral("org.freedesktop.DBus.Error.LimitsExceeded"));
    // Others still may.
    EXPECT_NE(Inhibit(bus.Connect()), 0u);
}

TEST(InhibitorTableTest, BoundsInAllAndTheTextKept) {
    InhibitorTable table;
    const QString longText(100000, QLatin1Char('x'));
    std::size_t owners = 0;
    // Fills the table across owners :1.0, :1.1 and so on, each up to MaxPerOwner. The inner bound
    // stops at MaxInAll, so the last owner may hold fewer.
    while (table.Size() < InhibitorTable::MaxInAll) {
        const QString owner = QStringLiteral(":1.%1").arg(owners++);
        for (std::size_t i = 0; i < InhibitorTable::MaxPerOwner && table.Size() < InhibitorTable::MaxInAll;
             ++i) {
            ASSERT_TRUE(table.Add(owner, longText, longText));
        }
    }
    // A new owner holding nothing is still refused once the total is reached.
    EXPECT_FALSE(table.Add(QStringLiteral(":1.new"), QStringLiteral("a"), QStringLiteral("b")));
    // :1.0 was filled first, so removing it frees a full share, enough for the new owner's entry.
    EXPECT_EQ(table.RemoveOwner(QStringLiteral(":1.0")), InhibitorTable::MaxPerOwner);
    const std::optional<uint32_t> after = table.Add(QStringLiteral(":1.new"), longText, longText);
    ASSERT_TRUE(after);
    // Texts of 100000 characters are cut to MaxTextLength for both application and reason.
    EXPECT_EQ(table.Find(*after)->Application.size(), InhibitorTable::MaxTextLength);
    EXPECT_EQ(table.Find(*after)->Reason.size(), InhibitorTable::MaxTextLength);
}

// Which sources a session gets: the bridge where no one owns org.freedesktop.ScreenSaver,
// the desktop's inhibitions where its service is there, logind's where logind is.
TEST(DbusInhibitorSourcesTest, EverySourceThatApplies) {
    testing::EnsureApplication();
    struct Case {
        const char* name;
        bool screenSaverTaken;
        std::vector<QString> desktopServices;
        bool logind;
        std::vector<QString> expected;
    };
    // The bridge comes only where org.freedesktop.ScreenSaver is free, a desktop source only where
    // its service is owned, and logind only where the system bus has org.freedesktop.login1. The
    // names are listed in that order: bridge, desktop, logind. An owner of unknown kind yields
    // nothing.
    const Case cases[] = {
        {"wlroots", false, {}, false, {QStringLiteral("screensaver-bridge")}},
        {"GNOME",
         true,
         {QStringLiteral("org.gnome.SessionManager")},
         true,
         {QStringLiteral("gnome-session"), QStringLiteral("logind")}},
        {"KDE",
         true,
         {QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent")},
         false,
         {QStringLiteral("kde-powerdevil")}},
        {"gnome-session without a ScreenSaver owner",
         false,
         {QStringLiteral("org.gnome.SessionManager")},
         true,
         {QStringLiteral("screensaver-bridge"), QStringLiteral("gnome-session"), QStringLiteral("logind")}},
        {"an unknown owner", true, {}, false, {}},
    };
    for (const Case& c : cases) {
        // Fresh session and system buses for each case, so names owned in one case cannot leak
        // into the next.
        PrivateBus session;
        PrivateBus system;
        if (!session.Started() || !system.Started()) {
            // GTEST_SKIP here ends the whole test, not just this case.
            GTEST_SKIP() << "no dbus-daemon";
        }
        if (c.screenSaverTaken) {
            ASSERT_TRUE(testing::Owns(session.Connect(), kService));
        }
        for (const QString& service : c.desktopServices) {
            ASSERT_TRUE(testing::Owns(session.Connect(), service));
        }
        if (c.logind) {
            ASSERT_TRUE(testing::Owns(system.Connect(), QStringLiteral("org.freedesktop.login1")));
        }
        const QDBusConnection ours = session.Connect();
        const auto sources = MakeInhibitors(ours, system.Connect());
        std::vector<QString> names;
        for (const auto& source : sources) {
            names.push_back(source->Name());
        }
        EXPECT_EQ(names, c.expected) << c.name;
        // The name is taken only where it was free, and kept.
        EXPECT_EQ(ours.interface()->serviceOwner(kService).value() == ours.baseService(), !c.screenSaverTaken)
            << c.name;
    }
}

TEST(DbusInhibitorSourcesTest, NoBusesNoSources) {
    testing::EnsureApplication();
    // An address that cannot be reached gives a connection that is not connected, used here as
    // both session and system bus.
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                               QStringLiteral("tessaviro-test-no-bus"));
    EXPECT_TRUE(MakeInhibitors(none, none).empty());
    // Removes the named connection so the name is not left registered for the rest of the process.
    QDBusConnection::disconnectFromBus(none.name());
}

} // namespace
} // namespace tessaviro::idle

#include "ScreenSaverBridgeTest.moc"
