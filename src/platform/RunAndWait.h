#pragma once

#include "platform/WallpaperTool.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace tessaviro {

// Says why a program could not be started; by default a message box with the
// application's name as its caption.
using StartFailureReport = std::function<void(const QString& message)>;
void ShowStartFailure(const QString& message);

// Starts a program and waits, without a time limit, until it has ended. The program
// and its arguments go to it as they are: no shell reads them, so no character in
// them can change what runs. It inherits the caller's environment and working
// directory.
//
// Returns the program's exit status, 128 plus the signal's number when a signal ended
// it, or -1 when it could not be started. In that last case `report` is given the
// system's reason (and a line goes to stderr): at once when called on the main thread,
// and through the main thread's event loop from any other thread, so that a worker (a
// wallpaper tool's thread) is never held by a dialog.
int32_t RunAndWait(const ToolCommand& command, const StartFailureReport& report = ShowStartFailure);

} // namespace tessaviro
