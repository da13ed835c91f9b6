#pragma once

// The main saver's show rendered as a film: the saver's own Show (its slides, effects,
// clips and melodies, chosen and timed as the saver chooses and times them) on a
// screen that is a film. What is the film's own: the film time on a manual clock that
// starts at the seed, the transitions run frame by frame on that clock (9 ms of film a
// frame), the pictures handed to a FilmSink, the clips' pictures drawn into their
// panels, and the sound recorded by the film's media player. Plain logic: needs a
// QGuiApplication (fonts) and a ClipDecoder for video slides, no window.

#include "ClipDecoder.h"
#include "Film.h"
#include "FilmMediaPlayer.h"
#include "base/Clock.h"
#include "base/Rect.h"
#include "base/Result.h"
#include "draw/Raster32.h"
#include "flash/FlashView.h"
#include "platform/InertDesktop.h"
#include "slideshow/Saver.h"
#include "slideshow/Show.h"
#include "slideshow/ShowScreen.h"
#include "trans/TransitionEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaviro {

// Where the film's pictures go.
class FilmSink {
public:
    virtual ~FilmSink() = default;
    // The film shows screen from where the last call ended up to filmMs (exclusive).
    // Calls come in film order. False stops the show (cancelled, or the output failed).
    virtual bool ShowUntil(const Raster32& screen, int64_t filmMs) = 0;
    // A video slide's clip plays from filmMs until ClipEnds.
    virtual void ClipStarts(int64_t filmMs, const std::string& clip) { (void)filmMs, (void)clip; }
    virtual void ClipEnds(int64_t filmMs) { (void)filmMs; }
};

// A slide as the film showed it.
struct FilmSlide {
    int32_t Index = 0;
    // The picture's effect; 0 for one copied at once, -1 for a clip.
    int32_t Effect = 0;
    friend bool operator==(const FilmSlide&, const FilmSlide&) = default;
};

class OfflineShow final : private ShowScreen {
public:
    // saver: its package read with the tables (the show draws the one random melody
    // itself). The run repeats exactly for a seed: the film's clock starts at it, and
    // the show seeds its random source from the clock as the saver does. There is no
    // desktop to start over: DesktopStart is off in the film. clips: none, and video
    // slides are left out. melodies: where the sound's melodies are kept.
    OfflineShow(Saver saver, int32_t width, int32_t height, uint32_t seed, ClipDecoder* clips,
                MelodyCopies melodies = {});
    ~OfflineShow() override;
    OfflineShow(const OfflineShow&) = delete;
    OfflineShow& operator=(const OfflineShow&) = delete;

    // The show gets ready: its background (its random colours and style first), then
    // the melody choice, as the saver draws them. Fails on a background picture that
    // cannot be read.
    Status Prepare();
    // Renders the show into sink until limits say the film ends, then ends the show.
    // Fails when there is nothing to show at all.
    Status Run(const FilmLimits& limits, FilmSink& sink);

    int32_t SlidesShown() const { return static_cast<int32_t>(slides_.size()); }
    int64_t FilmMs() const { return filmMs_; }
    // The film's end, once Run has returned.
    int64_t EndMs() const { return filmMs_; }
    // The pictures and clips in the order the film showed them.
    const std::vector<FilmSlide>& Slides() const { return slides_; }
    // What the show played, for the sound track.
    const FilmMediaPlayer& Sound() const { return media_; }
    // The stderr notes of slides left out (each slide once).
    std::function<void(const std::string&)> Note;

private:
    class Timer;
    class PaintFeed;

    // The show's screen.
    void ShowDesktop(const Raster32& picture) override;
    void ShowPicture(const Raster32& slide, const PictureCue& cue, std::function<void()> finished) override;
    void ShowUnderlay(const Raster32& background) override;
    bool PlaysMovies() const override { return false; }
    void ShowMoviePanel(const Rect&) override {}
    void ShowClipPanel(const Rect& panel) override;
    void HidePanel() override;
    void Repaint() override {}
    void ShowNotice(const QString&) override {}
    void SetBackdropColor(uint32_t pixel) override { backdrop_ = pixel; }
    void SlideSkipped(int32_t index, SlideKind kind, const Status& why) override;
    void CloseShow() override {}

    int64_t FilmMsNow() const;
    void AdvanceTo(int64_t filmMs);
    bool Flush(int64_t filmMs);
    void PlayClip();
    void NoteOnce(int32_t index, const std::string& text);

    int32_t width_;
    int32_t height_;
    ManualClock clock_;
    uint32_t clockStart_;
    TransitionEngine engine_;
    InertDesktop desktop_;
    NoFlashView flash_;
    FilmMediaPlayer media_;
    std::unique_ptr<Timer> timer_;
    std::unique_ptr<Show> show_;
    Raster32 screen_;
    uint32_t backdrop_ = 0xFF000000u;
    FilmSink* sink_ = nullptr;
    FilmLimits limits_;
    int64_t filmMs_ = 0;
    int64_t flushed_ = 0; // the film handed to the sink so far
    std::vector<FilmSlide> slides_;
    bool prepared_ = false;
    bool skipped_ = false;
    bool done_ = false;
    // The panel of the clip that plays next, and the bare background under it.
    std::optional<Rect> clipPanel_;
    Raster32 underlay_;
    std::set<int32_t> noted_;
};

} // namespace tessaviro
