#pragma once

#include "platform/CommandLine.h"
#include "slideshow/ShowState.h"

#include <optional>

namespace tessaviro {

// The run mode the command line asks for, decided once for the whole process:
// XScreenSaver's options and --windowed always run the saver itself; otherwise the
// mode letter picks it ("S" the saver, "P" the preview, anything else the settings).
// Nothing for the letter "A" (set a password): the screen locker owns that here, and
// the process ends at once.
std::optional<RunMode> ChooseRunMode(const LaunchOptions& options);

} // namespace tessaviro
