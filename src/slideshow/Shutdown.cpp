#include "slideshow/Shutdown.h"

namespace tessaviro {

void FinishScreenSaver(bool request, FinishHost& host) {
    if (request && !host.TransitionRunning()) {
        host.Suspend();
        if (host.HostExists() && !host.CheckPassword()) {
            request = false;
        }
        host.Resume();
    }
    if (!request) {
        return;
    }
    try {
        host.StopMediaPlayer();
        if (host.TransitionRunning()) {
            host.StopTransition();
            return;
        }
        host.CloseMainWindow();
    } catch (...) {
        // Ending must not fail halfway; what could not be stopped dies with the process.
    }
}

} // namespace tessaviro
