#pragma once

// A Show run without a window, as the saver's window runs it: a screen that records
// what the show puts on it and shows its pictures through the transition engine, a
// slide timer and a media player the test drives, and a desktop with nothing on it.
// Shared by the tests of the show and of its other front ends (the exporter's film).

#include "draw/DrawSurface.h"
#include "draw/Raster32.h"
#include "media/MediaPlayer.h"
#include "platform/Desktop.h"
#include "slideshow/Show.h"
#include "slideshow/ShowScreen.h"
#include "slideshow/SlideLoop.h"
#include "trans/TransitionEngine.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaviro::showtest {

// The slide timer; the test ticks the show while it is on.
class ManualSlideTimer final : public SlideTimer {
public:
    void SetInterval(int32_t ms) override { Interval = ms; }
    void SwitchOn() override { On = true; }
    void SwitchOff() override { On = false; }
    bool IsOn() const override { return On; }
    int32_t Interval = 5000;
    bool On = false;
};

// A desktop with nothing on it: a black screen, a pointer that never moves, no links,
// a password that always passes.
class BlankDesktop final : public Desktop {
public:
    Point PointerPosition() const override { return {}; }
    void SetPointerHidden(bool) override {}
    bool OpenLink(const QString&) override { return false; }
    void SetWallpaper(const QString&, bool, std::function<void(const QString&)>) override {}
    void WaitForWallpaper() override {}
    QImage CaptureScreen() override { return {}; }
    bool CheckPassword() override { return true; }
    MonitorPlan Monitors() const override { return {}; }
    std::optional<uint32_t> SaverHostWindow() const override { return std::nullopt; }
    std::optional<QSize> ForeignWindowSize(uint32_t) const override { return std::nullopt; }
    bool EmbedInto(QWidget&, uint32_t, QSize) override { return false; }
};

// Opens every file and records it; what plays ends only when the test says so. Every
// file has a picture of ClipSize (only a video slide asks).
class ScriptedMediaPlayer final : public MediaPlayer {
public:
    VideoSize ClipSize{16, 9};
    std::vector<std::string> Opened;

    bool Open(const std::string& file) override {
        Close();
        file_ = file;
        Opened.push_back(file);
        return true;
    }
    void Close() override {
        file_.clear();
        onEnd_ = nullptr;
    }
    void Play(std::function<void(PlaybackEnd)> onEnd) override { onEnd_ = std::move(onEnd); }
    std::string FileName() const override { return file_; }
    std::optional<VideoSize> NaturalSize() const override {
        return file_.empty() ? std::nullopt : std::optional<VideoSize>(ClipSize);
    }
    void SetVideoSink(VideoSink*) override {}

    bool Playing() const { return static_cast<bool>(onEnd_); }
    // What plays ends by itself, and says so.
    void End(PlaybackEnd end = PlaybackEnd::Finished) {
        auto onEnd = std::move(onEnd_);
        onEnd_ = nullptr;
        if (onEnd) {
            onEnd(end);
        }
    }

private:
    std::string file_;
    std::function<void(PlaybackEnd)> onEnd_;
};

// A slide as the screen showed it.
struct ScreenEntry {
    // The loop's current item while it came: the slide shown.
    int32_t Index = 0;
    // Its transition; 0 for a picture copied at once, -1 for a clip's panel.
    int32_t Effect = 0;
    friend bool operator==(const ScreenEntry&, const ScreenEntry&) = default;
};

// The show's screen as the saver's window is one, on a canvas instead of monitors.
class RecordingScreen final : public ShowScreen {
public:
    RecordingScreen(int32_t width, int32_t height, TransitionEngine& engine)
        : Canvas(width, height), engine_(engine), surface_(Canvas) {}
    RecordingScreen(const RecordingScreen&) = delete;
    RecordingScreen& operator=(const RecordingScreen&) = delete;

    // The show whose state says which slide comes; set once the show exists.
    const Show* Slideshow = nullptr;
    Raster32 Canvas;
    std::vector<ScreenEntry> Shown;
    std::vector<std::pair<int32_t, SlideKind>> Skipped;
    bool PanelShown = false;
    bool Closed = false;

    // A transition has started and the show has not heard of its end yet.
    bool TransitionInProgress() const { return transitionRunning_; }
    // Lets the main thread serve the transition until it has ended and the show has
    // heard of it; false when it took longer than timeoutMs.
    bool FinishTransition(int timeoutMs = 30000) {
        const QDeadlineTimer deadline(timeoutMs);
        QEventLoop events;
        while (transitionRunning_ && !deadline.hasExpired()) {
            events.processEvents(QEventLoop::WaitForMoreEvents);
        }
        return !transitionRunning_;
    }

    void ShowDesktop(const Raster32& picture) override {
        Canvas.CopyFrom(picture, picture.Bounds(), picture.Bounds());
    }
    void ShowPicture(const Raster32& slide, const PictureCue& cue, std::function<void()> finished) override {
        Shown.push_back({Current(), cue.AtOnce ? 0 : cue.Effect});
        if (cue.AtOnce) {
            engine_.PlainCopy(surface_, slide);
            return;
        }
        // The engine reports no end for effect 0, which it copies at once.
        transitionRunning_ = cue.Effect != 0;
        // The engine paints on the surface after this returns, as on a window's.
        engine_.Start(surface_, slide, cue.Effect, cue.FrameTime, cue.StepSize,
                      [this, finished = std::move(finished)] {
                          transitionRunning_ = false;
                          finished();
                      });
    }
    void ShowUnderlay(const Raster32& background) override {
        Canvas.CopyFrom(background, background.Bounds(), background.Bounds());
    }
    void ShowMoviePanel(const Rect&) override { PanelShown = true; }
    void ShowClipPanel(const Rect&) override {
        Shown.push_back({Current(), -1});
        PanelShown = true;
    }
    void HidePanel() override { PanelShown = false; }
    void Repaint() override {}
    void ShowNotice(const QString&) override {}
    void SlideSkipped(int32_t index, SlideKind kind, const Status&) override {
        Skipped.push_back({index, kind});
    }
    void CloseShow() override { Closed = true; }

private:
    int32_t Current() const { return Slideshow ? Slideshow->State().CurrentIndex : -1; }

    TransitionEngine& engine_;
    RasterSurface surface_;
    bool transitionRunning_ = false;
};

// Runs a prepared show as the saver does until it has shown count slides (or stops
// by itself): each tick of the timer, then the end of the slide's transition, and a
// clip's end as soon as its panel shows. The show must have begun.
inline void RunSlides(Show& show, RecordingScreen& screen, ManualSlideTimer& timer,
                      ScriptedMediaPlayer& media, size_t count) {
    while (screen.Shown.size() < count) {
        if (screen.PanelShown && media.Playing()) {
            media.End();
            continue;
        }
        if (!timer.On || !screen.FinishTransition()) {
            return;
        }
        timer.On = false; // a tick switches the one-shot timer off
        show.Tick();
        if (!screen.FinishTransition()) {
            return;
        }
    }
}

} // namespace tessaviro::showtest
