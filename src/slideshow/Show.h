#pragma once

#include "base/Clock.h"
#include "base/Random.h"
#include "base/Result.h"
#include "flash/FlashView.h"
#include "media/MediaPlayer.h"
#include "platform/Desktop.h"
#include "slideshow/ExitPolicy.h"
#include "slideshow/Playlist.h"
#include "slideshow/Saver.h"
#include "slideshow/ShowScreen.h"
#include "slideshow/ShowState.h"
#include "slideshow/Shutdown.h"
#include "slideshow/SlideComposer.h"
#include "slideshow/SlideLoop.h"
#include "trans/TransitionEngine.h"

#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

namespace tessaviro {

// What a show asks of the world outside it. The front end builds the real ones (or
// stand-ins: the film has no desktop and no Flash); not owned.
struct ShowServices {
    Desktop& desktop;
    MediaPlayer& media;
    FlashView& flash;
    Clock& clock;
    TransitionEngine& engine;
};

// The slideshow of the main saver, without a window: it owns the saver (its package,
// read-only, and the user's settings), the show's state, the slide loop, the melody
// playlist and the composer with its background, and it runs the slides (pictures,
// clips, movies), the melodies and the exit rules. A front end (the saver's window,
// the exporter's film, the maker's preview) hands in its screen, the slide timer and
// the services, and passes on the timer's ticks, the input and its size.
class Show final : private SlideLoopHost, private FinishHost, private PlaylistHost {
public:
    Show(Saver saver, ShowScreen& screen, SlideTimer& timer, ShowServices services);
    ~Show() override;
    Show(const Show&) = delete;
    Show& operator=(const Show&) = delete;

    // Gets the show ready on a canvas of width x height: seeds its random source from
    // the clock, paints the background (its random colours and style first), then
    // draws the one random melody, in this order, so that one seed gives one run.
    // pixelRatio: canvas pixels per logical pixel of the screen (2 on a doubled
    // screen), for what keeps its size in logical pixels (captions).
    // Fails on a background picture that cannot be read or no temporary directory.
    Status Prepare(int32_t width, int32_t height, double pixelRatio = 1.0);
    // Starts the run: the melodies, the first slide, and (for a package that holds a
    // movie) the Flash view's warm-up behind it.
    void Begin();
    // The slide timer's tick.
    void Tick();

    // One input message, passed through the user's exit rules.
    void HandleInput(const InputMessage& message);
    // The front end is on screen: where the pointer is now counts as still.
    void Shown();
    // The canvas has a new size: a composer of that size, the background repainted.
    // Only while no transition runs (the front end waits for its end).
    void Resize(int32_t width, int32_t height, double pixelRatio = 1.0);
    // A second monitor joined or went: picture slides alternate between the two.
    void SetSecondMonitor(bool present);
    // The show ends (its front end closes): the timers stop, the melody and any movie
    // with their files go, and the exit link opens, unless a host stopped the saver.
    void End(bool stoppedByHost);

    const ShowState& State() const { return state_; }
    const SaverSettings& Settings() const { return saver_.Settings; }
    const Package& PackageData() const { return saver_.Data; }
    const Playlist& Melodies() const { return playlist_; }
    SlideLoop& Loop() { return loop_; }
    const SlideLoop& Loop() const { return loop_; }
    // Null until Prepare.
    SlideComposer* Composer() { return composer_.get(); }
    // The watch of a Flash slide's end, for tests that tick it by hand.
    QTimer& FlashTimer() { return flashTimer_; }
    // The wake of the Flash view ahead of a movie, for tests that fire it by hand.
    QTimer& FlashWake() { return flashWake_; }

private:
    // The slide loop.
    void LoadImage(int32_t index, bool desktopStart) override;
    void FinishScreenSaver(bool request) override;
    bool TransitionRunning() const override { return services_.engine.Running(); }
    bool StopRequested() const override { return stopRequested_; }
    void CloseAndStopFlash() override;
    void PrepareSlide(int32_t index) override;
    // The melodies.
    void EndVideo() override;
    // The exit path.
    void Suspend() override;
    void Resume() override;
    bool HostExists() const override { return !closing_; }
    bool CheckPassword() override;
    void StopTransition() override;
    void StopMediaPlayer() override;
    void CloseMainWindow() override;

    void ShowPicture(int32_t index, const ComposedSlide& slide);
    void ShowFlash(int32_t index, const ComposedSlide& slide);
    void ShowVideo(int32_t index, const ComposedSlide& slide);
    void TransitionEnded();
    void FlashTimerTimer();
    void ExpectNext(int32_t index);
    void SetCurrentImageAsWallpaper();
    int32_t SizingModeOf(int32_t index) const;

    // Read-only once the show has it: what a run decides lives beside it.
    const Saver saver_;
    ShowScreen& screen_;
    SlideTimer& timer_;
    ShowServices services_;
    RandomSource random_;
    ShowState state_;
    SlideLoop loop_;
    Playlist playlist_;
    std::unique_ptr<SlideComposer> composer_;
    QTimer flashTimer_;
    // Wakes the Flash view during the slide before a movie.
    QTimer flashWake_;
    bool holdsMovie_ = false;
    std::string tempDir_;
    // The link that opens when the user ends the saver: the exit link, or the F1 link
    // once F1 chose it.
    QString exitLink_;
    bool closing_ = false;
    // The user asked to end while a transition ran; until the saver closes, every
    // tick asks again instead of showing a slide (the password was refused).
    bool stopRequested_ = false;
};

} // namespace tessaviro
