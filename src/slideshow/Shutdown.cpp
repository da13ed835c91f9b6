#include "slideshow/Shutdown.h"

namespace tessaviro {

void FinishScreenSaver(bool request, FinishHost& host, TransitionEngine& engine) {
    if (request && !engine.Running()) {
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
        if (engine.Running()) {
            // The worker ends after its current frame and leaves that frame on screen.
            engine.StopLeavingFrame();
            return;
        }
        host.CloseMainWindow();
    } catch (...) {
        // Ending must not fail halfway; what could not be stopped dies with the process.
    }
}

} // namespace tessaviro
