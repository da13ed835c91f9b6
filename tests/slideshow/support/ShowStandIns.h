#pragma once

// Stand-ins for what a show asks of the world, recording what was asked: the desktop,
// the media player, the Flash view, and a screen. Shared by the show's tests and the
// window's.

#include "flash/FlashView.h"
#include "media/MediaPlayer.h"
#include "platform/Desktop.h"
#include "slideshow/ShowScreen.h"

#include <QFile>
#include <functional>
#include <optional>
#include <string>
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

} // namespace tessaviro::testing_support
