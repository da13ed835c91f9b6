#pragma once

#include "base/Rect.h"
#include "base/Result.h"
#include "draw/Raster32.h"
#include "slideshow/SlideComposer.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace tessaviro {

// How a picture slide comes onto the screen.
struct PictureCue {
    // Copied at once, without a transition (the first slide, or the one after a
    // movie or clip that could not play).
    bool AtOnce = false;
    // Otherwise through this effect (1..116, or above for a random one), frames of at
    // least FrameTime ms, at the effect speed's step size.
    int32_t Effect = 0;
    int32_t FrameTime = 9;
    int32_t StepSize = 1;
    // The main monitor's turn; with a second monitor, pictures alternate.
    bool ToMainMonitor = true;
};

// What a show draws on: the saver's window (and its monitors), the exporter's film,
// the maker's live preview. The show decides what comes and when; the screen decides
// how it gets there. Main thread only.
class ShowScreen {
public:
    virtual ~ShowScreen() = default;

    // The desktop picture a run starts over, at once on the main monitor.
    virtual void ShowDesktop(const Raster32& picture) = 0;
    // A composed picture slide, at once or through its transition. For a transition,
    // finished runs on the main thread once it has ended (never for one shown at once).
    virtual void ShowPicture(const Raster32& slide, const PictureCue& cue,
                             std::function<void()> finished) = 0;
    // The bare background a movie or a clip plays over, on every monitor.
    virtual void ShowUnderlay(const Raster32& background) = 0;

    // False where movies cannot play at all (the film, which runs on its own time): the
    // show then leaves Flash slides out.
    virtual bool PlaysMovies() const { return true; }
    // The panel a movie plays in, at panel (canvas coordinates): shown, above the
    // slide, with the Flash view in it.
    virtual void ShowMoviePanel(const Rect& panel) = 0;
    // The panel a clip plays in: shown, with the media player's pictures going to it.
    virtual void ShowClipPanel(const Rect& panel) = 0;
    // The panel goes, with what played in it.
    virtual void HidePanel() = 0;
    // Paints the screens again from the pictures they hold (a movie's panel went).
    virtual void Repaint() = 0;

    // A line written over the main monitor's picture at once.
    virtual void ShowNotice(const QString& text) = 0;
    // The colour around and behind the slides (the background's first colour).
    virtual void SetBackdropColor(uint32_t pixel) { (void)pixel; }
    // A slide was left out, and why (the show has logged it already).
    virtual void SlideSkipped(int32_t index, SlideKind kind, const Status& why) {
        (void)index, (void)kind, (void)why;
    }
    // The user ended the show (the exit rules and the password allowed it): the
    // front end closes, and its close ends the show (Show::End).
    virtual void CloseShow() = 0;
};

} // namespace tessaviro
