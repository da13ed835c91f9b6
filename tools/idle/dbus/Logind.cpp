/*
 * Talks to logind on the system bus in two roles. LogindInhibitors lists the manager's inhibitors
 * at each ask and reports idle as inhibited when any of them is a block on idle. It passes changes
 * of the manager's BlockInhibited property on as Changed. LogindSession finds this process's
 * session object, asks logind to lock it, and turns the session's Lock signal and its LockedHint
 * property into one Locked emission per lock, with locked_ as the latch. The free functions parse
 * the inhibitor list and tell why logind cannot be reached, an empty string meaning it can.
 */
#include "dbus/Logind.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>

namespace tessaviro::idle {

namespace {

constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// logind answers at once; these calls are made while deciding on the saver.
constexpr int kCallTimeoutMs = 2000;

QString Latin1(const char* text) {
    return QString::fromLatin1(text);
}

// Every logind call here blocks for at most the short timeout. On a timeout or an error the
// message returned is an error reply, which callers tell apart by its type and signature.
QDBusMessage Call(const QDBusConnection& bus, const QString& path, const char* interface, const char* method,
                  const QVariantList& arguments = {}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(Latin1(kLogindService), path, Latin1(interface), Latin1(method));
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

// Falls back to a generic text when the reply is not an error but has the wrong shape.
QString ErrorOf(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage()
                                                      : QStringLiteral("unexpected reply");
}

} // namespace

std::optional<std::vector<LogindInhibitor>> ReadLogindInhibitors(const QDBusMessage& reply) {
    // Anything but the exact a(ssssuu) shape, an error or a timeout included, gives nothing rather
    // than an empty list, so a failed read can be told apart from having no inhibitors.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a(ssssuu)")) {
        return std::nullopt;
    }
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    std::vector<LogindInhibitor> inhibitors;
    list.beginArray();
    while (!list.atEnd()) {
        LogindInhibitor inhibitor;
        list.beginStructure();
        // The fields are read in logind's order: what, who, why, mode, uid, pid.
        list >> inhibitor.What >> inhibitor.Who >> inhibitor.Why >> inhibitor.Mode >> inhibitor.Uid >>
            inhibitor.Pid;
        list.endStructure();
        inhibitors.push_back(std::move(inhibitor));
    }
    list.endArray();
    return inhibitors;
}

bool HoldsIdleBlock(const std::vector<LogindInhibitor>& inhibitors) {
    for (const LogindInhibitor& inhibitor : inhibitors) {
        if (inhibitor.Mode == QLatin1String("block") &&
            inhibitor.What.split(QLatin1Char(':')).contains(QLatin1String("idle"))) {
            return true;
        }
    }
    return false;
}

QString LogindMissing(const QDBusConnection& systemBus) {
    if (!systemBus.isConnected()) {
        return QStringLiteral("no system bus, so no logind (%1)").arg(systemBus.lastError().message());
    }
    if (!systemBus.interface()->isServiceRegistered(Latin1(kLogindService)).value()) {
        return QStringLiteral("no logind on the system bus");
    }
    // Empty means logind is there; callers test isEmpty() rather than a separate flag.
    return {};
}

LogindInhibitors::LogindInhibitors(const QDBusConnection& systemBus) : bus_(systemBus) {
    // Only the manager's PropertiesChanged is followed; OnManagerChanged filters it down to
    // BlockInhibited.
    bus_.connect(Latin1(kLogindService), Latin1(kManagerPath), Latin1(kProperties),
                 QStringLiteral("PropertiesChanged"), this,
                 SLOT(OnManagerChanged(QString, QVariantMap, QStringList)));
}

bool LogindInhibitors::Inhibited() {
    const auto inhibitors =
        ReadLogindInhibitors(Call(bus_, Latin1(kManagerPath), kManagerInterface, "ListInhibitors"));
    // A failed list reads as not inhibited, so a logind that does not answer does not keep the
    // saver away.
    return inhibitors && HoldsIdleBlock(*inhibitors);
}

void LogindInhibitors::OnManagerChanged(const QString& interface, const QVariantMap& changed,
                                        const QStringList& invalidated) {
    const QString key = QStringLiteral("BlockInhibited");
    // Changes to other properties are ignored. The invalidated list covers logind reporting a
    // change without sending the new value.
    if (interface == QLatin1String(kManagerInterface) &&
        (changed.contains(key) || invalidated.contains(key))) {
        emit Changed();
    }
}

LogindSession::LogindSession(const QDBusConnection& systemBus, const QString& sessionId, uint32_t pid)
    : bus_(systemBus), problem_(LogindMissing(systemBus)) {
    // With logind missing, problem_ says why, path_ stays empty and no signal is connected.
    if (!problem_.isEmpty()) {
        return;
    }
    path_ = FindSession(sessionId, pid);
    // No session was found: FindSession has already set problem_, and no signal is connected.
    if (path_.isEmpty()) {
        return;
    }
    const QString service = Latin1(kLogindService);
    bus_.connect(service, path_, Latin1(kSessionInterface), QStringLiteral("Lock"), this, SLOT(OnLock()));
    bus_.connect(service, path_, Latin1(kSessionInterface), QStringLiteral("Unlock"), this, SLOT(OnUnlock()));
    bus_.connect(service, path_, Latin1(kProperties), QStringLiteral("PropertiesChanged"), this,
                 SLOT(OnSessionChanged(QString, QVariantMap, QStringList)));
}

QString LogindSession::FindSession(const QString& sessionId, uint32_t pid) {
    const auto pathOf = [](const QDBusMessage& reply) {
        return reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("o")
                   ? reply.arguments().constFirst().value<QDBusObjectPath>().path()
                   : QString();
    };
    // A given id is tried first; an empty id, or a lookup that fails, falls back to asking by this
    // process's pid.
    if (!sessionId.isEmpty()) {
        const QString path =
            pathOf(Call(bus_, Latin1(kManagerPath), kManagerInterface, "GetSession", {sessionId}));
        if (!path.isEmpty()) {
            return path;
        }
    }
    const QDBusMessage reply = Call(bus_, Latin1(kManagerPath), kManagerInterface, "GetSessionByPID", {pid});
    const QString path = pathOf(reply);
    if (path.isEmpty()) {
        // Only the pid lookup's error is kept; a failed id lookup before it leaves no trace in
        // problem_.
        problem_ = QStringLiteral("logind knows no session of this process (%1)").arg(ErrorOf(reply));
    }
    return path;
}

bool LogindSession::Lock() {
    if (!Available()) {
        return false;
    }
    // True only means logind accepted the call; Locked comes later, through OnLock.
    return Call(bus_, path_, kSessionInterface, "Lock").type() == QDBusMessage::ReplyMessage;
}

void LogindSession::OnLock() {
    // Both the Lock signal and a LockedHint of true lead here, so the latch emits Locked once per
    // lock, however many of them arrive.
    if (!locked_) {
        locked_ = true;
        emit Locked();
    }
}

void LogindSession::OnSessionChanged(const QString& interface, const QVariantMap& changed,
                                     const QStringList&) {
    const auto hint = changed.find(QStringLiteral("LockedHint"));
    if (interface != QLatin1String(kSessionInterface) || hint == changed.end()) {
        return;
    }
    if (hint->toBool()) {
        OnLock();
    } else {
        // A cleared hint only resets the latch, with no signal emitted, so that the next lock
        // emits Locked again.
        locked_ = false;
    }
}

} // namespace tessaviro::idle
