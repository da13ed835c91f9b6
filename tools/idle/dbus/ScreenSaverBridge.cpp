#include "dbus/ScreenSaverBridge.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tessaviro::idle {

namespace {

// Both paths are in use: the freedesktop one by browsers, /ScreenSaver by KDE's and
// older clients.
constexpr const char* kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};

} // namespace

ScreenSaverBridge::ScreenSaverBridge(const QDBusConnection& bus)
    : bus_(bus), callers_(QString(), bus, QDBusServiceWatcher::WatchForUnregistration) {
    connect(&callers_, &QDBusServiceWatcher::serviceUnregistered, this, &ScreenSaverBridge::CallerLeft);
}

std::unique_ptr<ScreenSaverBridge> ScreenSaverBridge::Take(const QDBusConnection& bus) {
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return nullptr;
    }
    std::unique_ptr<ScreenSaverBridge> bridge(new ScreenSaverBridge(bus));
    // The objects first, so that a client that sees the name finds them.
    for (const char* path : kPaths) {
        if (!bridge->bus_.registerObject(QString::fromLatin1(path), bridge.get(),
                                         QDBusConnection::ExportScriptableSlots |
                                             QDBusConnection::ExportScriptableSignals)) {
            return nullptr;
        }
    }
    // No queueing and no replacement: the desktop's own service wins where there is one,
    // and the cookies clients hold stay valid while we run.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        QString::fromLatin1(Service), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        return nullptr;
    }
    bridge->owned_ = true;
    return bridge;
}

ScreenSaverBridge::~ScreenSaverBridge() {
    for (const char* path : kPaths) {
        bus_.unregisterObject(QString::fromLatin1(path));
    }
    if (owned_) {
        bus_.interface()->unregisterService(QString::fromLatin1(Service));
    }
}

void ScreenSaverBridge::SetSaverActive(bool active) {
    if (active == activeSince_.has_value()) {
        return;
    }
    if (active) {
        activeSince_ = std::chrono::steady_clock::now();
    } else {
        activeSince_.reset();
    }
    emit ActiveChanged(active);
}

uint ScreenSaverBridge::GetActiveTime() const {
    if (!activeSince_) {
        return 0;
    }
    const auto shown = std::chrono::steady_clock::now() - *activeSince_;
    return static_cast<uint>(std::chrono::duration_cast<std::chrono::seconds>(shown).count());
}

uint ScreenSaverBridge::Inhibit(const QString& application, const QString& reason) {
    // An inhibitor belongs to a caller on the bus, and goes when it leaves.
    if (!calledFromDBus()) {
        return 0;
    }
    const QString caller = message().service();
    const bool wasEmpty = table_.Empty();
    const std::optional<uint32_t> cookie = table_.Add(caller, application, reason);
    if (!cookie) {
        sendErrorReply(QDBusError::LimitsExceeded, QStringLiteral("too many screen saver inhibitors"));
        return 0;
    }
    if (table_.CountOf(caller) == 1) {
        callers_.addWatchedService(caller);
        // A caller that left before the watch was in place would hold its cookie for
        // ever. The bus answers in order, so after this answer its leaving is seen.
        if (!bus_.interface()->isServiceRegistered(caller).value()) {
            table_.RemoveOwner(caller);
            callers_.removeWatchedService(caller);
            return *cookie;
        }
    }
    if (wasEmpty) {
        emit Changed();
    }
    return *cookie;
}

void ScreenSaverBridge::UnInhibit(uint cookie) {
    if (!calledFromDBus()) {
        return;
    }
    const QString caller = message().service();
    switch (table_.Remove(caller, cookie)) {
    case InhibitorTable::Release::NotOwner:
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("the inhibitor belongs to another client"));
        return;
    case InhibitorTable::Release::NotHeld:
        // Released twice, or never ours: clients do that, and nothing changes.
        return;
    case InhibitorTable::Release::Released:
        Release(caller, 1);
        return;
    }
}

void ScreenSaverBridge::CallerLeft(const QString& caller) {
    Release(caller, table_.RemoveOwner(caller));
}

// After `released` of the caller's inhibitors went: stop watching a caller that holds
// none, and tell when the last inhibitor of all went.
void ScreenSaverBridge::Release(const QString& caller, std::size_t released) {
    if (table_.CountOf(caller) == 0) {
        callers_.removeWatchedService(caller);
    }
    if (released > 0 && table_.Empty()) {
        emit Changed();
    }
}

} // namespace tessaviro::idle
