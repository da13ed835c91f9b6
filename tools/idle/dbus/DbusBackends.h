#pragma once

#include "Backends.h"

#include <QDBusConnection>

namespace tessaviro::idle {

// The factories of Backends.h on the buses given: the session's own buses there, private
// buses in tests.
std::unique_ptr<IdleSource> MakeGnomeIdleSource(const QDBusConnection& sessionBus);
std::vector<std::unique_ptr<Inhibitors>> MakeInhibitors(const QDBusConnection& sessionBus,
                                                        const QDBusConnection& systemBus);
std::unique_ptr<SessionControl> MakeSessionControl(const QDBusConnection& systemBus, const QString& sessionId,
                                                   uint32_t pid);

} // namespace tessaviro::idle
