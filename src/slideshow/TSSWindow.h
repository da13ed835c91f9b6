#pragma once

#include "platform/CommandLine.h"
#include "platform/Monitors.h"
#include "settings/SaverSettings.h"
#include "slideshow/DisplayImage.h"
#include "slideshow/PanelDisplay.h"
#include "slideshow/SaverServices.h"
#include "slideshow/Show.h"
#include "slideshow/ShowScreen.h"
#include "slideshow/ShowState.h"
#include "slideshow/SlideLoop.h"

#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaviro {

class InputHook;

// Where and how the saver's window appears.
enum class WindowPlacement {
    FullScreen,  // the screen saver proper: borderless, on top, pointer hidden
    Windowed,    // an ordinary window to try a saver out
    ForeignHost, // inside a window someone else owns (XScreenSaver, the preview area)
};

// The one-shot slide timer.
class QtSlideTimer final : public SlideTimer {
public:
    QtSlideTimer();
    void SetInterval(int32_t ms) override { timer_.setInterval(ms); }
    void SwitchOn() override;
    void SwitchOff() override { timer_.stop(); }
    bool IsOn() const override { return timer_.isActive(); }
    int32_t Interval() const { return timer_.interval(); }
    QTimer& Timer() { return timer_; }

private:
    QTimer timer_;
};

// The saver's window, in the main saver and the preview: it arranges itself for its
// mode (full screen with a window per monitor, a window, inside a host's window),
// translates input for the show, and is the show's screen. The slideshow itself is
// the Show's; the preview shows the package's still picture and no show.
class TSSWindow : public QWidget, private ShowScreen {
    Q_OBJECT

public:
    // mode: MainSaver or Preview. packagePath: the file that carries the package.
    TSSWindow(const LaunchOptions& options, const QString& packagePath, RunMode mode, SaverServices services);
    ~TSSWindow() override;

    // Arranges the window for its mode and starts the show. Returns the exit code when
    // the process is to end at once, or nothing when the event loop should run.
    std::optional<int> Start();

    // The show; null in the preview and when the saver could not start.
    Show* Slideshow() { return show_.get(); }
    DisplayImage& Image32() { return *image32_; }
    // The panel media play in, and the view a clip's frames are painted into.
    PanelDisplay& Panel() { return *panelDisplay_; }
    VideoView& Video() { return *videoView_; }
    // The slide timer, for tests that tick it by hand.
    QtSlideTimer& SlideTimer() { return timer_; }
    // The saver's host stops it (SIGTERM, or the host window went away): it closes
    // as on the user's input, except that no link opens.
    void Terminate();

    // The one fixed message of an unreadable package.
    static QString PackageErrorText();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class InputHook;

    WindowPlacement Placement() const;
    void ArrangeWindow();

    // Start-up.
    std::optional<int> FormCreate();
    void FormShow();
    void FormHide();
    void CreateMonitorWindows();
    void ApplyMonitorPlan(const MonitorPlan& plan);
    void MonitorsChanged();
    void LoadPreviewImage();
    int32_t CanvasWidth() const { return image32_->Bitmap().Width(); }
    int32_t CanvasHeight() const { return image32_->Bitmap().Height(); }
    // The canvas has the window's size in device pixels: slides are composed at the
    // screen's own resolution (twice the logical size on a doubled screen).
    void ResizeCanvas();
    // What waited for a transition's end (a new size, a new monitor plan) happens now.
    void ApplyPendingChanges();
    void PollForeignHost();
    void HandleInput(const InputMessage& message);
    void FormClose();

    // The show's screen.
    void ShowDesktop(const Raster32& picture) override;
    void ShowPicture(const Raster32& slide, const PictureCue& cue, std::function<void()> finished) override;
    void ShowUnderlay(const Raster32& background) override;
    void ShowMoviePanel(const Rect& panel) override;
    void ShowClipPanel(const Rect& panel) override;
    void HidePanel() override;
    void Repaint() override;
    void ShowNotice(const QString& text) override;
    void SetBackdropColor(uint32_t pixel) override;
    void CloseShow() override;

    LaunchOptions options_;
    QString packagePath_;
    SaverServices services_;
    RunMode mode_;
    DisplayImage* image32_ = nullptr;
    PanelDisplay* panelDisplay_ = nullptr;
    VideoView* videoView_ = nullptr;
    QtSlideTimer timer_;
    std::unique_ptr<Show> show_;
    std::unique_ptr<InputHook> hook_;
    bool closing_ = false;
    // Stopped by the host rather than by the user: no link opens.
    bool stoppedByHost_ = false;
    bool shownOnce_ = false;
    int exitCode_ = 0;

    // The second monitor's window and the black windows of any further monitors.
    std::unique_ptr<QWidget> secondWindow_;
    DisplayImage* secondImage_ = nullptr;
    std::vector<std::unique_ptr<QWidget>> blackWindows_;

    // XScreenSaver or the preview: the foreign window we live in.
    std::optional<uint32_t> foreignHost_;
    QTimer hostPoll_;
    bool canvasPending_ = false;
    bool monitorsChanged_ = false;
};

} // namespace tessaviro
