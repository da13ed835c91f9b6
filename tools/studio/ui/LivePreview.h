#pragma once

#include "base/Clock.h"
#include "base/Result.h"
#include "flash/FlashView.h"
#include "media/MediaPlayer.h"
#include "platform/InertDesktop.h"
#include "settings/SettingsStore.h"
#include "slideshow/DisplayImage.h"
#include "slideshow/PanelDisplay.h"
#include "slideshow/Show.h"
#include "slideshow/ShowScreen.h"
#include "trans/TransitionEngine.h"

#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tessaviro::studio {

// What the preview asks of the maker: its one media player, its Flash view and the
// clock the show and its transitions run on. Not owned; they outlive the preview.
struct PreviewServices {
    MediaPlayer& media;
    FlashView& flash;
    Clock& clock;
};

// Canvas sizes an author commonly checks a saver at.
inline constexpr QSize FullHdCanvas{1920, 1080};
inline constexpr QSize HdCanvas{1280, 720};

// The slide timer of a preview that can be paused: while held, switching it on only
// remembers that it is on, and letting go starts what was left of its interval.
// Otherwise it is the saver's one-shot, down to a new interval restarting a running
// timer (a movie's end asks for the next slide in 1 ms while its long time runs).
class HoldableSlideTimer final : public SlideTimer {
public:
    HoldableSlideTimer();
    void SetInterval(int32_t ms) override;
    void SwitchOn() override;
    void SwitchOff() override;
    bool IsOn() const override { return on_; }

    void SetHeld(bool held);
    bool Held() const { return held_; }
    int32_t Interval() const { return interval_; }
    // Runs once per expiry, the timer switched off first.
    std::function<void()> OnTick;

private:
    QTimer timer_;
    int32_t interval_ = 5000;
    bool on_ = false;
    bool held_ = false;
    // What was left of the interval when the timer was held while running.
    std::optional<int32_t> remaining_;
};

// The saver playing inside the maker's window: the same Show (composer, engine,
// playlist, media) the saver runs, on a canvas of a chosen size shown scaled to fit the
// widget, letterboxed. It is a preview, not the saver: input never ends it, the author's
// settings are played as the package holds them (never the user's stored ones), and
// the desktop is an inert one (no wallpaper, no link, no capture, one monitor).
class LivePreview : public QWidget, private ShowScreen {
    Q_OBJECT

public:
    explicit LivePreview(PreviewServices services, QWidget* parent = nullptr);
    ~LivePreview() override;

    // Plays the saver in packageFile from slide fromSlide (0-based; one that names no
    // slide starts as the package's order says), replacing a show already playing.
    // Fails, leaving the preview stopped, when the package cannot be read or the show
    // cannot be prepared.
    Status Play(const QString& packageFile, int32_t fromSlide = 0);
    // Ends the show (its melody, clip or movie with it) and leaves the canvas black.
    void Stop();
    // Paused, the slide on screen stays, the slide timer holds and so does the melody
    // or clip; a transition under way still finishes. Playing again counts what was
    // left of the slide's time.
    void SetPaused(bool paused);
    // The next slide now, also while paused; a transition under way is finished first.
    void Next();
    // The canvas the show is composed at, in pixels; QSize() is the screen's own size.
    // A show that plays follows once its transition has ended.
    void SetCanvasSize(QSize size);

    bool Playing() const { return show_ != nullptr; }
    bool Paused() const { return timer_.Held(); }
    // The canvas in pixels the next show is composed at (the screen's size resolved).
    QSize CanvasPixels() const;
    // Where the canvas is shown in the widget, letterboxed.
    QRect PictureRect() const;

    // For the window and the tests: the show (null when stopped), the canvas' image,
    // the panel a clip or movie plays in, and the preview's own engine.
    Show* Slideshow() { return show_.get(); }
    DisplayImage& Canvas() { return *image_; }
    PanelDisplay& Panel() { return *panel_; }
    VideoView& Video() { return *video_; }
    TransitionEngine& Engine() { return engine_; }
    HoldableSlideTimer& SlideTimer() { return timer_; }

signals:
    // A slide came on screen (a picture at the start of its transition, a clip or a
    // movie as it starts).
    void SlideShown(int32_t index);
    // The show ended without another replacing it.
    void Stopped();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class PreviewMedia;

    void EndShow();
    // Runs one step of the show (its start, a tick) and tells which slide came.
    void RunShow(const std::function<void()>& step);
    void Tick();
    void ApplyCanvasSize();
    void Layout();

    // The show's screen.
    void ShowDesktop(const Raster32& picture) override;
    void ShowPicture(const Raster32& slide, const PictureCue& cue, std::function<void()> finished) override;
    void ShowUnderlay(const Raster32& background) override;
    void ShowMoviePanel(const Rect& panel) override;
    void ShowClipPanel(const Rect& panel) override;
    void HidePanel() override;
    void Repaint() override;
    void ShowNotice(const QString& text) override;
    void CloseShow() override;

    PreviewServices services_;
    // The author's settings only: the user's stored ones never reach the preview.
    NoSettingsStore store_;
    InertDesktop desktop_;
    std::unique_ptr<PreviewMedia> media_;
    TransitionEngine engine_;
    HoldableSlideTimer timer_;
    DisplayImage* image_ = nullptr;
    PanelDisplay* panel_ = nullptr;
    VideoView* video_ = nullptr;
    std::unique_ptr<Show> show_;
    QSize canvasSize_ = FullHdCanvas;
    // The panel on the canvas, placed again when the widget's size changes.
    std::optional<Rect> panelOnCanvas_;
    bool shownThisStep_ = false;
    bool canvasPending_ = false;
    bool nextPending_ = false;
};

} // namespace tessaviro::studio
