/*
 * Tracks GNOME's idle state through Mutter's IdleMonitor. Start checks the bus and the service,
 * subscribes to WatchFired, then adds an idle watch for the time asked. When that watch fires, a
 * user-active watch is added and BecameIdle is emitted; when the active watch fires, BecameActive
 * follows. The two optional watch ids and idle_ are the shared state: OnWatchFired matches
 * incoming ids against them, OnOwnerChanged forgets and re-adds them when Mutter's owner changes,
 * and the destructor removes both.
 */
#include "dbus/GnomeIdleSource.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <algorithm>

namespace tessaviro::idle {

namespace {

constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";
// Mutter answers at once; a compositor that does not answer in this time is stuck.
constexpr int kCallTimeoutMs = 5000;

// Builds a call on Mutter's core monitor object; callers add the arguments.
QDBusMessage MonitorCall(const char* method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(GnomeIdleSource::Service),
                                          QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                          QString::fromLatin1(method));
}

} // namespace

GnomeIdleSource::GnomeIdleSource(const QDBusConnection& bus)
    : bus_(bus), owner_(QString::fromLatin1(Service), bus, QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&owner_, &QDBusServiceWatcher::serviceOwnerChanged, this, &GnomeIdleSource::OnOwnerChanged);
}

GnomeIdleSource::~GnomeIdleSource() {
    RemoveWatch(idleWatch_);
    RemoveWatch(activeWatch_);
}

bool GnomeIdleSource::Start(std::chrono::milliseconds idleAfter) {
    if (!bus_.isConnected()) {
        problem_ = QStringLiteral("no session bus (%1)").arg(bus_.lastError().message());
        return false;
    }
    if (!bus_.interface()->isServiceRegistered(QString::fromLatin1(Service)).value()) {
        problem_ = QStringLiteral("no %1 on the session bus (not a GNOME session)")
                       .arg(QString::fromLatin1(Service));
        return false;
    }
    // Before the first watch, so that no firing is missed.
    if (!bus_.connect(QString::fromLatin1(Service), QString::fromLatin1(kPath),
                      QString::fromLatin1(kInterface), QStringLiteral("WatchFired"), this,
                      SLOT(OnWatchFired(uint)))) {
        problem_ = QStringLiteral("cannot listen to %1: %2")
                       .arg(QString::fromLatin1(Service), bus_.lastError().message());
        return false;
    }
    // A zero or negative time becomes 1 ms, so it never reaches AddIdleWatch, where a negative
    // count would turn into a huge unsigned one. It also makes idleAfter_ nonzero once Start gets
    // this far, which OnOwnerChanged uses to tell whether watches are wanted.
    idleAfter_ = std::max(idleAfter, std::chrono::milliseconds(1));
    return AddIdleWatch();
}

std::optional<uint32_t> GnomeIdleSource::Call(const char* method, const QVariantList& arguments) {
    QDBusMessage call = MonitorCall(method);
    call.setArguments(arguments);
    // Blocks up to the timeout. An error, a timeout or any reply other than one uint leaves the
    // reason in problem_ and returns nothing.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.signature() != QLatin1String("u")) {
        problem_ = QStringLiteral("%1.%2 failed: %3")
                       .arg(QString::fromLatin1(kInterface), QString::fromLatin1(method),
                            reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage()
                                                                       : QStringLiteral("unexpected reply"));
        return std::nullopt;
    }
    return reply.arguments().constFirst().toUInt();
}

bool GnomeIdleSource::AddIdleWatch() {
    // The time is sent as an unsigned 64-bit count of milliseconds; e.g. an idleAfter_ of 5
    // minutes sends 300000.
    idleWatch_ = Call("AddIdleWatch", {QVariant::fromValue(static_cast<qulonglong>(idleAfter_.count()))});
    return idleWatch_.has_value();
}

bool GnomeIdleSource::AddUserActiveWatch() {
    activeWatch_ = Call("AddUserActiveWatch", {});
    return activeWatch_.has_value();
}

// Input between the idle watch's firing and the user-active watch's start does not
// fire the new watch; the idle time shows it: it starts again from zero on input.
bool GnomeIdleSource::InputSinceIdle() {
    const QDBusMessage reply = bus_.call(MonitorCall("GetIdletime"), QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("t")) {
        return false;
    }
    const auto idleFor = std::chrono::milliseconds(reply.arguments().constFirst().toULongLong());
    // Input restarts the idle time at zero, so anything under half the threshold means the user
    // came back. E.g. with idleAfter_ at 300000 ms, an idle time of 2000 ms gives true, while
    // 300500 ms gives false. A failed call counts as no input.
    return idleFor < idleAfter_ / 2;
}

void GnomeIdleSource::RemoveWatch(std::optional<uint32_t>& id) {
    // Sent without waiting for a reply. The id is cleared even when the bus is gone, so a later
    // firing with the old id matches nothing.
    if (id && bus_.isConnected()) {
        QDBusMessage call = MonitorCall("RemoveWatch");
        call << *id;
        bus_.send(call);
    }
    id.reset();
}

void GnomeIdleSource::OnWatchFired(uint id) {
    // The idle watch fires once per idle period, and the user-active watch once: Mutter
    // drops it after it fired.
    if (idleWatch_ && id == *idleWatch_ && !idle_) {
        // The order matters: the idle time is read only after the active watch exists, so input
        // after that read fires the watch instead of being lost. When input came before, the watch
        // is dropped and idle_ stays false until the idle watch's next firing.
        if (AddUserActiveWatch() && InputSinceIdle()) {
            // The user came back before we heard: this idle period is over already.
            RemoveWatch(activeWatch_);
            return;
        }
        idle_ = true;
        emit BecameIdle();
    } else if (activeWatch_ && id == *activeWatch_) {
        // Mutter has already dropped this watch, so only the id is cleared, without RemoveWatch.
        activeWatch_.reset();
        // BecameActive only ever follows a BecameIdle; a firing while not idle changes nothing.
        if (idle_) {
            idle_ = false;
            emit BecameActive();
        }
    }
}

void GnomeIdleSource::OnOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    // The old ids belong to the owner that left and are not removed from the new one. They are
    // forgotten so that they match no later firing.
    idleWatch_.reset();
    activeWatch_.reset();
    // Nothing is re-added when the service vanished or Start never set idleAfter_.
    if (newOwner.isEmpty() || idleAfter_.count() == 0) {
        return;
    }
    AddIdleWatch();
    // While idle, a new active watch is needed so that the return of input is still heard.
    if (idle_) {
        AddUserActiveWatch();
    }
}

} // namespace tessaviro::idle
