#pragma once

namespace tessaviro {

// The whole player: reads the command line, starts the run mode and runs until the
// saver ends. Returns the process's exit status: 0 when the user ended the saver,
// 1 when the package cannot be read, 2 on a bad command line.
int RunPlayer(int argc, char** argv);

} // namespace tessaviro
