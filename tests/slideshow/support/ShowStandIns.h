#pragma once

// A Show run without a window: stand-ins for what it asks of the world, recording what
// was asked (the desktop, the media player, the Flash view), a slide timer the test
// ticks, and two screens: one that writes down what it is asked to show, and one that
// shows pictures through the transition engine as the saver's window does. Shared by
// the tests of the show and of its front ends (the window, the exporter's film).

#include "draw/DrawSurface.h"
#include "draw/Raster32.h"
#include "flash/FlashView.h"
#include "media/MediaPlayer.h"
#include "platform/Desktop.h"
#include "slideshow/Show.h"
#include "slideshow/ShowScreen.h"
#include "slideshow/SlideLoop.h"
#include "trans/TransitionEngine.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaviro::testing_support {

// Records what is asked of the desktop; touches nothing real.
class RecordingDesktop final : public Desktop {
public:
    Point PointerPosition() const override { return {0, 0}; }
    void SetPointerHidden(bool hidden) override { pointerHidden = hidden; }
    bool OpenLink(const QString& link) override {
        opened.push_back(link);
        return true;
    }
    void SetWallpaper(const QString& path, bool stretched, std::function<void(const QString&)>) override {
        wallpapers.push_back(path + (stretched ? " stretched" : " centred"));
    }
    void WaitForWallpaper() override {}
    QImage CaptureScreen() override { return {}; }
    bool CheckPassword() override { return true; }
    MonitorPlan Monitors() const override { return {QRect(0, 0, 1024, 768), std::nullopt, {}}; }
    std::optional<uint32_t> SaverHostWindow() const override { return std::nullopt; }
    std::optional<QSize> ForeignWindowSize(uint32_t) const override { return std::nullopt; }
    bool EmbedInto(QWidget&, uint32_t, QSize) override { return false; }

    std::vector<QString> opened;
    std::vector<QString> wallpapers;
    bool pointerHidden = false;
};

// A media player that opens what it is told to accept and ends when the test says so.
class RecordingMedia final : public MediaPlayer {
public:
    bool Open(const std::string& file) override {
        opened.push_back(file);
        const bool refused =
            !refusedSuffix.empty() && file.size() >= refusedSuffix.size() &&
            file.compare(file.size() - refusedSuffix.size(), refusedSuffix.size(), refusedSuffix) == 0;
        if (!accept || refused) {
            return false;
        }
        file_ = file;
        return true;
    }
    void Close() override {
        file_.clear();
        onEnd_ = nullptr;
        ++closes;
    }
    void Play(std::function<void(PlaybackEnd)> onEnd) override {
        onEnd_ = std::move(onEnd);
        played.push_back(file_);
    }
    std::string FileName() const override { return file_; }
    std::optional<VideoSize> NaturalSize() const override { return file_.empty() ? std::nullopt : size; }
    void SetVideoSink(VideoSink* s) override { sink = s; }

    bool Playing() const { return static_cast<bool>(onEnd_); }
    void End(PlaybackEnd how) {
        auto report = std::move(onEnd_);
        onEnd_ = nullptr;
        if (report) {
            report(how);
        }
    }

    bool accept = true;
    // Files whose names end so are refused (".avi": clips, not melodies).
    std::string refusedSuffix;
    std::optional<VideoSize> size = VideoSize{320, 240};
    std::vector<std::string> opened;
    // The files played, in order.
    std::vector<std::string> played;
    int closes = 0;
    VideoSink* sink = nullptr;

private:
    std::string file_;
    std::function<void(PlaybackEnd)> onEnd_;
};

class RecordingFlash final : public FlashView {
public:
    void WarmUp() override { ++warmUps; }
    void ExpectMovie() override { ++expects; }
    bool LoadMovie(const std::string& file) override {
        loaded.push_back(file);
        return accept;
    }
    void Play() override { playing = true; }
    void Stop() override { playing = false; }
    bool IsPlaying() const override { return playing; }
    void Unload() override { ++unloads; }
    void ShowIn(QWidget* p) override { panel = p; }

    bool accept = true;
    bool playing = false;
    std::vector<std::string> loaded;
    int unloads = 0;
    int warmUps = 0;
    int expects = 0;
    QWidget* panel = nullptr;
};

// A screen that writes down what it is asked to show, one line each:
// "desktop", "picture N at once" / "picture N effect E" (N: the slide's first pixel,
// which the tests make tell slides apart), "underlay", "movie", "clip", "hide",
// "repaint", "notice", "skipped I", "close". A transition ends when the test says so
// (EndTransition), or at once with endTransitionsAtOnce.
class RecordingScreen final : public ShowScreen {
public:
    void ShowDesktop(const Raster32&) override { Log("desktop"); }
    void ShowPicture(const Raster32& slide, const PictureCue& cue, std::function<void()> finished) override {
        shownPixels.push_back(slide.IsEmpty() ? 0 : slide.Pixel(0, 0));
        cues.push_back(cue);
        Log("picture " + std::to_string(shownPixels.back() & 0xFFFFFFu) +
            (cue.AtOnce ? std::string(" at once") : " effect " + std::to_string(cue.Effect)));
        if (!cue.AtOnce) {
            pending = std::move(finished);
            if (endTransitionsAtOnce) {
                EndTransition();
            }
        }
    }
    void ShowUnderlay(const Raster32&) override { Log("underlay"); }
    void ShowMoviePanel(const Rect& panel) override {
        lastPanel = panel;
        Log("movie");
    }
    void ShowClipPanel(const Rect& panel) override {
        lastPanel = panel;
        Log("clip");
    }
    void HidePanel() override { Log("hide"); }
    void Repaint() override { Log("repaint"); }
    void ShowNotice(const QString&) override { Log("notice"); }
    void SlideSkipped(int32_t index, SlideKind, const Status&) override {
        Log("skipped " + std::to_string(index));
    }
    void CloseShow() override {
        Log("close");
        if (onClose) {
            onClose();
        }
    }

    void EndTransition() {
        auto finished = std::move(pending);
        pending = nullptr;
        if (finished) {
            finished();
        }
    }
    void Log(std::string line) { log.push_back(std::move(line)); }

    std::vector<std::string> log;
    std::vector<PictureCue> cues;
    std::vector<uint32_t> shownPixels;
    Rect lastPanel;
    bool endTransitionsAtOnce = true;
    std::function<void()> pending;
    std::function<void()> onClose;
};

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

// A slide as the screen showed it.
struct ScreenEntry {
    // The loop's current item while it came: the slide shown.
    int32_t Index = 0;
    // Its transition; 0 for a picture copied at once, -1 for a clip's panel.
    int32_t Effect = 0;
    friend bool operator==(const ScreenEntry&, const ScreenEntry&) = default;
};

// The show's screen as the saver's window is one, on a canvas instead of monitors:
// pictures come through the engine, as on the window.
class EngineScreen final : public ShowScreen {
public:
    EngineScreen(int32_t width, int32_t height, TransitionEngine& engine)
        : Canvas(width, height), engine_(engine), surface_(Canvas) {}
    EngineScreen(const EngineScreen&) = delete;
    EngineScreen& operator=(const EngineScreen&) = delete;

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
inline void RunSlides(Show& show, EngineScreen& screen, ManualSlideTimer& timer, RecordingMedia& media,
                      size_t count) {
    while (screen.Shown.size() < count) {
        if (screen.PanelShown && media.Playing()) {
            media.End(PlaybackEnd::Finished);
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

} // namespace tessaviro::testing_support
