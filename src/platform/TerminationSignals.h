#pragma once

#include <QObject>
#include <functional>

namespace tessaviro {

// SIGTERM and SIGINT end a program through its event loop, so that it closes cleanly
// (XScreenSaver stops its savers this way, systemd its services): the handler only
// writes to a socket, and `terminate` runs on the main thread, once. The signals' one
// socket pair belongs to the process, as signal handlers do. False when the socket
// pair cannot be made.
bool WatchTerminationSignals(QObject& context, std::function<void()> terminate);

} // namespace tessaviro
