#include "slideshow/Shutdown.h"

#include "trans/TransThread.h"

namespace tessaviro {

void FinishScreenSaver(bool request, FinishHost& host) {
    if (request && !TransitionRunning) {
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
        if (TransitionRunning) {
            // The worker ends after its current frame and leaves that frame on screen.
            SkipFinalPaint = true;
            StopFlag = true;
            return;
        }
        host.CloseMainWindow();
    } catch (...) {
        // Ending must not fail halfway; what could not be stopped dies with the process.
    }
}

} // namespace tessaviro
