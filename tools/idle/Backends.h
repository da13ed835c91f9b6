#pragma once

#include "IdleSource.h"
#include "Inhibitors.h"
#include "SessionControl.h"

#include <memory>
#include <vector>

namespace tessaviro::idle {

// The backends, each in its own folder. A factory whose backend was not built gives
// nullptr (or nothing).

// GNOME's org.gnome.Mutter.IdleMonitor on the session bus (dbus/).
std::unique_ptr<IdleSource> MakeGnomeIdleSource();
// ext-idle-notify-v1, else org_kde_kwin_idle, on $WAYLAND_DISPLAY (wayland/).
std::unique_ptr<IdleSource> MakeWaylandIdleSource();
// The X server's idle time on $DISPLAY (x11).
std::unique_ptr<IdleSource> MakeX11IdleSource();

// Every inhibition source of this session (dbus/): org.freedesktop.ScreenSaver (our own
// bridge where the name is free, else the desktop's own inhibitions) and logind's.
std::vector<std::unique_ptr<Inhibitors>> MakeInhibitors();
// logind's session of this process (dbus/).
std::unique_ptr<SessionControl> MakeSessionControl();

} // namespace tessaviro::idle
