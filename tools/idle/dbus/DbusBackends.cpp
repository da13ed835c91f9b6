#include "dbus/DbusBackends.h"

#include "dbus/DesktopInhibitors.h"
#include "dbus/GnomeIdleSource.h"
#include "dbus/Logind.h"
#include "dbus/ScreenSaverBridge.h"

#include <unistd.h>

namespace tessaviro::idle {

std::unique_ptr<IdleSource> MakeGnomeIdleSource(const QDBusConnection& sessionBus) {
    return std::make_unique<GnomeIdleSource>(sessionBus);
}

std::vector<std::unique_ptr<Inhibitors>> MakeInhibitors(const QDBusConnection& sessionBus,
                                                        const QDBusConnection& systemBus) {
    std::vector<std::unique_ptr<Inhibitors>> sources;
    // org.freedesktop.ScreenSaver is ours where no one owns it. Where the desktop owns
    // it, its inhibitions are asked from the desktop; a desktop's service is asked also
    // where it is there without owning the name, for what applications inhibit there
    // directly.
    if (auto bridge = ScreenSaverBridge::Take(sessionBus)) {
        sources.push_back(std::move(bridge));
    }
    for (const DesktopInhibition* desktop : DesktopInhibitors::Present(sessionBus)) {
        sources.push_back(std::make_unique<DesktopInhibitors>(*desktop, sessionBus));
    }
    if (LogindMissing(systemBus).isEmpty()) {
        sources.push_back(std::make_unique<LogindInhibitors>(systemBus));
    }
    return sources;
}

std::unique_ptr<SessionControl> MakeSessionControl(const QDBusConnection& systemBus, const QString& sessionId,
                                                   uint32_t pid) {
    return std::make_unique<LogindSession>(systemBus, sessionId, pid);
}

std::unique_ptr<IdleSource> MakeGnomeIdleSource() {
    return MakeGnomeIdleSource(QDBusConnection::sessionBus());
}

std::vector<std::unique_ptr<Inhibitors>> MakeInhibitors() {
    return MakeInhibitors(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
}

std::unique_ptr<SessionControl> MakeSessionControl() {
    return MakeSessionControl(QDBusConnection::systemBus(), qEnvironmentVariable("XDG_SESSION_ID"),
                              static_cast<uint32_t>(getpid()));
}

} // namespace tessaviro::idle
