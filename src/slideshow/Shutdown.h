#pragma once

#include "trans/TransitionEngine.h"

namespace tessaviro {

// What ending the saver needs from the window around it.
class FinishHost {
public:
    virtual ~FinishHost() = default;
    // Input ignored and slide timer off / slide timer on and input accepted again.
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // The host layer still exists (it is released early in FormClose).
    virtual bool HostExists() const = 0;
    // True when the saver may close.
    virtual bool CheckPassword() = 0;
    // Stops the media player and deletes the file it was playing.
    virtual void StopMediaPlayer() = 0;
    virtual void CloseMainWindow() = 0;
};

// The exit path. While a transition runs on engine it only stops the transition; the
// transition's completion comes back here with the request, and the window closes then.
void FinishScreenSaver(bool request, FinishHost& host, TransitionEngine& engine);

} // namespace tessaviro
