#pragma once

#include <string>

namespace tessaviro {

// The running program's own file, resolved (a saver's package is appended to it);
// empty when the system does not say. Usable before any Qt object exists.
std::string RunningProgramFile();

} // namespace tessaviro
