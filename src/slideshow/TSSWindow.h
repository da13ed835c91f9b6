#pragma once

#include "config/SaverSettings.h"
#include "package/PackageReader.h"
#include "platform/CommandLine.h"
#include "platform/Monitors.h"
#include "slideshow/DisplayImage.h"
#include "slideshow/ExitPolicy.h"
#include "slideshow/PanelDisplay.h"
#include "slideshow/Playlist.h"
#include "slideshow/SaverServices.h"
#include "slideshow/ShowState.h"
#include "slideshow/Shutdown.h"
#include "slideshow/SlideComposer.h"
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

// The saver's window, in the main saver and the preview: it starts the mode, drives
// the slideshow and ends the saver. Everything it needs of the outside world comes in
// through its services.
class TSSWindow : public QWidget, private SlideLoopHost, private FinishHost, private PlaylistHost {
    Q_OBJECT

public:
    // mode: MainSaver or Preview. packagePath: the file that carries the package.
    TSSWindow(const LaunchOptions& options, const QString& packagePath, RunMode mode, SaverServices services);
    ~TSSWindow() override;

    // Arranges the window for its mode and runs FormCreate. Returns the exit code when
    // the process is to end at once, or nothing when the event loop should run.
    std::optional<int> Start();

    const ShowState& State() const { return state_; }
    const SaverSettings& Settings() const { return settings_; }
    const Package& PackageData() const { return package_; }
    DisplayImage& Image32() { return *image32_; }
    // The panel media play in, and the view a clip's frames are painted into.
    PanelDisplay& Panel() { return *panelDisplay_; }
    VideoView& Video() { return *videoView_; }
    const Playlist& Melodies() const { return playlist_; }
    // The slide timer and the Flash watch, for tests that tick them by hand.
    QtSlideTimer& SlideTimer() { return timer_; }
    QTimer& FlashTimer() { return flashTimer_; }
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

private:
    friend class InputHook;

    WindowPlacement Placement() const;
    void ArrangeWindow();

    // Start-up.
    std::optional<int> FormCreate();
    void FormShow();
    void FormHide();
    bool ReadData();
    void PaintBackground();
    void CreateMonitorWindows();
    void ApplyMonitorPlan(const MonitorPlan& plan);
    void MonitorsChanged();
    void LoadPreviewImage();

    // The slideshow.
    void LoadImage(int32_t index, bool desktopStart) override;
    void ShowFlash(int32_t index, const std::string& movie);
    void ShowVideo(int32_t index, const std::string& clip);
    void EndVideo() override;
    void FlashTimerTimer();
    void CloseAndStopFlash() override;
    void PrepareSlide(int32_t index) override;
    void RestartTimer();
    int32_t CanvasWidth() const { return image32_->Bitmap().Width(); }
    int32_t CanvasHeight() const { return image32_->Bitmap().Height(); }
    void ResizeCanvas(int32_t width, int32_t height);
    void PollForeignHost();

    // Ending.
    void HandleInput(const InputMessage& message);
    void FinishScreenSaver(bool request) override;
    void Suspend() override;
    void Resume() override;
    bool HostExists() const override { return hostAlive_; }
    bool CheckPassword() override;
    void StopMediaPlayer() override;
    void CloseMainWindow() override;
    void SetCurrentImageAsWallpaper();
    void FormClose();

    LaunchOptions options_;
    QString packagePath_;
    SaverServices services_;
    ShowState state_;
    SaverSettings settings_;
    DisplayImage* image32_ = nullptr;
    PanelDisplay* panelDisplay_ = nullptr;
    VideoView* videoView_ = nullptr;
    QtSlideTimer timer_;
    QTimer flashTimer_;
    SlideLoop loop_{state_, timer_, *this, services_.random, services_.engine};
    std::unique_ptr<InputHook> hook_;
    bool hostAlive_ = false;
    bool closing_ = false;
    // Stopped by the host rather than by the user: no link opens.
    bool stoppedByHost_ = false;
    bool shownOnce_ = false;
    int exitCode_ = 0;

    Package package_;
    Playlist playlist_{package_, state_, services_.media, services_.random, *this};
    std::unique_ptr<SlideComposer> composer_;
    std::string tempDir_;

    // The second monitor's window and the black windows of any further monitors.
    std::unique_ptr<QWidget> secondWindow_;
    DisplayImage* secondImage_ = nullptr;
    std::vector<std::unique_ptr<QWidget>> blackWindows_;

    // XScreenSaver or the preview: the foreign window we live in.
    std::optional<uint32_t> foreignHost_;
    QTimer hostPoll_;
    std::optional<QSize> pendingCanvasSize_;
    bool monitorsChanged_ = false;
};

} // namespace tessaviro
